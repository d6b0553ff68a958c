# Fails when the core library or the shipped program holds std::regex or std::to_chars of a floating-point
# value: the open-link pattern and the shortest decimal text have code of their own, much smaller.
# Run as cmake -DNM=nm -DFILES="a|b" -P links_symbols_test.cmake.
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  execute_process(COMMAND "${NM}" -C "${file}" OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE failed)
  if(failed OR symbols STREQUAL "")
    message(FATAL_ERROR "cannot list the symbols of ${file}: ${errors}")
  endif()
  string(REGEX MATCHALL "[^\n]*(basic_regex|regex_traits|to_chars\\(char\\*, char\\*, (float|double|long double))[^\n]*"
         found "${symbols}")
  if(found)
    list(LENGTH found count)
    list(SUBLIST found 0 5 shown)
    string(REPLACE ";" "\n" shown "${shown}")
    message(FATAL_ERROR "${file} holds ${count} symbols of std::regex or std::to_chars, among them:\n${shown}")
  endif()
  message(STATUS "${file}: no std::regex, no std::to_chars of a floating-point value")
endforeach()
