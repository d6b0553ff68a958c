# Checks the UI executable's link order: every reference binds where the linker's own order binds it, and the
# libraries start-up binds to most come first.
#   cmake -DTOOL=link_order -DORDERED=velunor -DREFERENCE=velunor-default-order -DWORK=dir -P bindings_test.cmake
# Both programs run without a display, so each stops at its first diagnostic after the libraries are loaded.
foreach(name TOOL ORDERED REFERENCE WORK)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "bindings_test.cmake needs -D${name}=")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Runs `program` with the bindings logged into WORK/`log`; the linker adds the process id to the name.
function(log_bindings program log)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY LD_DEBUG=bindings
                          "LD_DEBUG_OUTPUT=${WORK}/${log}" ${ARGN} "${program}"
                  RESULT_VARIABLE status ERROR_VARIABLE output)
  if(NOT output MATCHES "no display could be opened")
    message(FATAL_ERROR "${program} did not stop for want of a display (${status}): ${output}")
  endif()
  file(GLOB written "${WORK}/${log}.*")
  list(LENGTH written count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${program} left ${count} binding logs")
  endif()
  file(RENAME "${written}" "${WORK}/${log}")
endfunction()

# Every reference resolved at once, so that none escapes the comparison by never being called.
log_bindings("${ORDERED}" ordered_now.log LD_BIND_NOW=1)
log_bindings("${REFERENCE}" reference_now.log LD_BIND_NOW=1)
execute_process(COMMAND "${TOOL}" compare "${WORK}/reference_now.log" "${REFERENCE}" "${WORK}/ordered_now.log"
                        "${ORDERED}"
                RESULT_VARIABLE status ERROR_VARIABLE report)
message("${report}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the link order moves bindings to other libraries")
endif()

# The two libraries that start-up binds to most lead the executable's dependencies.
log_bindings("${ORDERED}" ordered.log)
execute_process(COMMAND "${TOOL}" rank "${WORK}/ordered.log" "${ORDERED}" OUTPUT_VARIABLE ranked RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ranking the bindings failed (${status})")
endif()
string(REGEX MATCHALL "[^\n/]+\n" ranked "${ranked}")
list(TRANSFORM ranked STRIP)
list(SUBLIST ranked 0 2 most_bound)
execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${ORDERED}" OUTPUT_VARIABLE headers RESULT_VARIABLE status)
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
list(TRANSFORM needed REPLACE "NEEDED +" "")
list(SUBLIST needed 0 2 first_needed)
message("most bound: ${most_bound}; first dependencies: ${first_needed}")
if(NOT status EQUAL 0 OR NOT most_bound STREQUAL first_needed)
  message(FATAL_ERROR "the most bound libraries ${most_bound} are not the first dependencies ${first_needed}")
endif()
