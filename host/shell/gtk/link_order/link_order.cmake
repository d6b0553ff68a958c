# The UI executable's dependency order, computed when the build is configured from the libraries installed.
#
# Before main, the dynamic linker looks up every symbol a library refers to by walking the program's lookup
# order, one library after another, until one defines it. WebKit's dependencies make millions of such steps,
# most of them for symbols of a few libraries (a speech voice binding to itself above all). A probe program
# linked like the executable is run with LD_DEBUG=bindings; the libraries it binds to most go first on the
# executable's link line, the most bound first, so most lookups end within a few steps. Only the libraries that
# take at least 1% of the bindings (about a dozen, eight in ten bindings): further ones gain nothing measurable,
# and each library named on the link line lets the linker export the program's own copies of the symbols that
# library refers to (C++ type information, say), which would then bind to the program instead.
#
# Where two libraries define the same symbol, the earlier one wins: so the order is checked by linking a
# second probe in it and comparing every binding (all resolved at once, LD_BIND_NOW) with the first probe's;
# a library that lost a symbol moves back ahead of the one that took it, until none does.

set(VELUNOR_LINK_ORDER_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(velunor_link_order_run what)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
endfunction()

# Builds the probe into `program`, linked with `libraries` (paths and flags) as the executable is and with
# `first` ahead of them. Every library of the link line is loaded, as the executable's dependencies load them
# anyway; the compiler's own libraries are linked as for the executable, so that where they define the same
# symbols (libc and libm do) they stand in the same order.
function(velunor_link_order_probe program libraries first)
  set(options)
  if(first)
    list(APPEND options "LINKER:--push-state,--no-as-needed" ${first} "LINKER:--pop-state")
  endif()
  list(APPEND options "LINKER:--push-state,--no-as-needed" ${libraries} "LINKER:--pop-state")
  try_compile(built SOURCES "${VELUNOR_LINK_ORDER_DIR}/probe.cpp" LINK_OPTIONS ${options}
              COPY_FILE "${program}" OUTPUT_VARIABLE output)
  if(NOT built)
    message(FATAL_ERROR "linking the link-order probe failed:\n${output}")
  endif()
endfunction()

# Logs every binding `program` makes; `mode` is lazy (what start-up does) or now (every reference).
function(velunor_link_order_log program log mode)
  set(now)
  if(mode STREQUAL "now")
    set(now LD_BIND_NOW=1)
  endif()
  file(REMOVE "${log}")
  file(GLOB stale "${log}.*")
  if(stale)
    file(REMOVE ${stale})
  endif()
  velunor_link_order_run("running ${program}" ${now} LD_DEBUG=bindings "LD_DEBUG_OUTPUT=${log}" "${program}")
  # The linker adds the process id to the name.
  file(GLOB written "${log}.*")
  list(LENGTH written count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${program} left ${count} binding logs")
  endif()
  file(RENAME "${written}" "${log}")
endfunction()

# Sets `out` to the library paths to link first, in order, for a program linked with the imported `targets`;
# the result is kept in the cache while the link line and the files it names stay the same.
function(velunor_link_order out targets)
  # The targets' libraries and options as the link line has them.
  set(libraries)
  foreach(target IN LISTS targets)
    get_target_property(paths ${target} INTERFACE_LINK_LIBRARIES)
    get_target_property(flags ${target} INTERFACE_LINK_OPTIONS)
    foreach(list IN ITEMS paths flags)
      if(${list})
        list(APPEND libraries ${${list}})
      endif()
    endforeach()
  endforeach()
  set(key "${CMAKE_CXX_COMPILER};${libraries}")
  # An upgraded library is another file, or the same one written anew.
  foreach(library IN LISTS libraries)
    if(IS_ABSOLUTE "${library}" AND EXISTS "${library}")
      file(REAL_PATH "${library}" file)
      file(TIMESTAMP "${file}" written "%s" UTC)
      string(APPEND key ";${file}@${written}")
    endif()
  endforeach()
  if(DEFINED CACHE{VELUNOR_LINK_ORDER} AND "$CACHE{VELUNOR_LINK_ORDER_KEY}" STREQUAL "${key}")
    set(${out} "$CACHE{VELUNOR_LINK_ORDER}" PARENT_SCOPE)
    return()
  endif()
  message(STATUS "Computing the UI executable's link order from the installed libraries")

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/link_order_probe")
  file(MAKE_DIRECTORY "${dir}")
  try_compile(built SOURCES "${VELUNOR_LINK_ORDER_DIR}/link_order.cpp" CXX_STANDARD 20
              COPY_FILE "${dir}/link_order" OUTPUT_VARIABLE output)
  if(NOT built)
    message(FATAL_ERROR "building the link-order tool failed:\n${output}")
  endif()

  velunor_link_order_probe("${dir}/probe_natural" "${libraries}" "")
  velunor_link_order_log("${dir}/probe_natural" "${dir}/natural.log" lazy)
  velunor_link_order_log("${dir}/probe_natural" "${dir}/natural_now.log" now)
  execute_process(COMMAND "${dir}/link_order" rank "${dir}/natural.log" "${dir}/probe_natural" 1
                  OUTPUT_FILE "${dir}/order.txt" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ranking the probe's bindings failed (${status})")
  endif()

  set(order)
  foreach(round RANGE 1 8)
    file(STRINGS "${dir}/order.txt" order)
    velunor_link_order_probe("${dir}/probe_ordered" "${libraries}" "${order}")
    velunor_link_order_log("${dir}/probe_ordered" "${dir}/ordered_now.log" now)
    execute_process(COMMAND "${dir}/link_order" compare "${dir}/natural_now.log" "${dir}/probe_natural"
                            "${dir}/ordered_now.log" "${dir}/probe_ordered" "${dir}/order.txt"
                    OUTPUT_FILE "${dir}/repaired.txt" ERROR_VARIABLE differences RESULT_VARIABLE status)
    if(status EQUAL 0)
      list(LENGTH order count)
      message(STATUS "Link order: ${count} libraries, every binding unchanged")
      set(VELUNOR_LINK_ORDER "${order}" CACHE INTERNAL "Libraries the UI executable links first")
      set(VELUNOR_LINK_ORDER_KEY "${key}" CACHE INTERNAL "What the link order was computed for")
      set(${out} "${order}" PARENT_SCOPE)
      return()
    elseif(NOT status EQUAL 1)
      message(FATAL_ERROR "comparing the probes' bindings failed (${status}):\n${differences}")
    endif()
    file(RENAME "${dir}/repaired.txt" "${dir}/order.txt")
  endforeach()
  message(FATAL_ERROR "no link order keeps every binding:\n${differences}")
endfunction()
