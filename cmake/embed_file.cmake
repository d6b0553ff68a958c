# Turns one file into a C or C++ header holding its bytes as a constant array (run with cmake -P).
#   -DINPUT=file -DOUTPUT=header -DNAME=identifier [-DTEXT=ON: one NUL byte appended, for scripts]
foreach(required INPUT OUTPUT NAME)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "embed_file.cmake needs -D${required}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line keeps the generated file readable (CMake's regular expressions have no {n}).
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")

get_filename_component(file_name "${INPUT}" NAME)
if(TEXT)
  set(declaration "static const unsigned char ${NAME}[${size} + 1] = {\n    ${bytes}0x00};")
else()
  set(declaration "static const unsigned char ${NAME}[${size}] = {\n    ${bytes}};")
endif()

set(content "// The bytes of ${file_name}, embedded at build time.\n#pragma once\n\n${declaration}\n")
# Rewrite only on change, so an unchanged input rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
