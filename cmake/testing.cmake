# The one way a suite is registered: velunor_add_test for a command or a node --test file, velunor_add_gtest for
# a GoogleTest executable. Every suite carries two labels, what kind it is and whose it is, and `ctest -L`
# selects by them (scripts/test's sanitizer run, the README's blocks):
#   kind:  unit (in-process suites), e2e (built programs in real windows, pipes and packages), wine (Windows
#          executables under Wine), fuzz (short libFuzzer runs), soak (long libFuzzer runs, a job of their own),
#          build (checks of what the build itself makes), format (the sources against .clang-format)
#   owner: page, core, idnumber, capi, cli, js, python, gtk, windows, packaging, postgres
# The executables a suite runs (TARGETS, and a gtest's own) are collected per owner into a target
# tests_<owner>, so a build can make what one owner's suites need and nothing else; build checks stay out of it.

find_program(NODE_EXECUTABLE NAMES node nodejs)
# The Windows build's suites run the exes under Wine and read them back with Debian's own Python, which has
# Debian's pefile and Pillow (another python3 may come first on PATH).
if(WIN32 AND CMAKE_CROSSCOMPILING AND BUILD_TESTING)
  find_program(WINE64_EXECUTABLE wine64 PATHS /usr/lib/wine)
  find_program(WINESERVER_EXECUTABLE NAMES wineserver64 wineserver PATHS /usr/lib/wine)
  find_program(PYTHON3_EXECUTABLE python3 PATHS /usr/bin NO_DEFAULT_PATH)
  foreach(tool NODE_EXECUTABLE WINE64_EXECUTABLE WINESERVER_EXECUTABLE PYTHON3_EXECUTABLE)
    if(NOT ${tool})
      message(FATAL_ERROR "${tool} not found: the tests of the Windows build need it (scripts/install-deps test)")
    endif()
  endforeach()
endif()

set(velunor_test_kinds unit e2e wine fuzz soak build format)
set(velunor_test_owners page core idnumber capi cli js python gtk windows packaging postgres)

function(velunor_check_labels name kind owner)
  if(NOT kind IN_LIST velunor_test_kinds OR NOT owner IN_LIST velunor_test_owners)
    message(FATAL_ERROR "test ${name}: KIND \"${kind}\" must be one of ${velunor_test_kinds}, OWNER \"${owner}\" "
                        "one of ${velunor_test_owners}")
  endif()
endfunction()

function(velunor_collect_targets kind owner)
  if(NOT kind STREQUAL "build" AND ARGN)
    set_property(GLOBAL APPEND PROPERTY velunor_tests_${owner} ${ARGN})
  endif()
endfunction()

# velunor_add_test(NAME name KIND kind OWNER owner {COMMAND command... | NODE file.test.js}
#                  [TARGETS target...] [ENVIRONMENT VAR=value...] [TIMEOUT seconds] [WORKING_DIRECTORY dir])
function(velunor_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;KIND;OWNER;NODE;TIMEOUT;WORKING_DIRECTORY"
                        "COMMAND;TARGETS;ENVIRONMENT")
  velunor_check_labels("${arg_NAME}" "${arg_KIND}" "${arg_OWNER}")
  if(arg_NODE)
    if(NOT NODE_EXECUTABLE)
      # Building needs no Node; scripts/test installs it before configuring.
      message(STATUS "node not found: ${arg_NAME} is not registered")
      return()
    endif()
    set(arg_COMMAND "${NODE_EXECUTABLE}" --test "${arg_NODE}")
  endif()
  set(directory)
  if(arg_WORKING_DIRECTORY)
    set(directory WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
  endif()
  add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND} ${directory})
  set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_KIND};${arg_OWNER}")
  if(arg_ENVIRONMENT)
    set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  if(arg_TIMEOUT)
    set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
  velunor_collect_targets("${arg_KIND}" "${arg_OWNER}" ${arg_TARGETS})
endfunction()

# velunor_add_gtest(name OWNER owner [SOURCES source...] [LIBS library...]): the executable `name` from SOURCES
# (name.cpp when none are given), linked with LIBS and GoogleTest's main; each of its tests a CTest entry labelled unit.
function(velunor_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OWNER" "SOURCES;LIBS")
  velunor_check_labels("${name}" unit "${arg_OWNER}")
  find_package(GTest REQUIRED)
  include(GoogleTest)
  if(NOT arg_SOURCES)
    set(arg_SOURCES ${name}.cpp)
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main)
  # A discovered test takes one value per property, so the owner comes from the directory's labels, which CTest
  # adds to every test of the directory (a directory's suites have one owner).
  gtest_discover_tests(${name} PROPERTIES LABELS unit)
  get_property(directory_labels DIRECTORY PROPERTY LABELS)
  if(directory_labels AND NOT directory_labels STREQUAL arg_OWNER)
    message(FATAL_ERROR "${name}: the suites of ${CMAKE_CURRENT_SOURCE_DIR} belong to ${directory_labels}, "
                        "not ${arg_OWNER}")
  endif()
  set_property(DIRECTORY PROPERTY LABELS ${arg_OWNER})
  velunor_collect_targets(unit "${arg_OWNER}" ${name})
endfunction()

# One target per owner that builds the executables its suites run; called once, after every suite is registered.
function(velunor_test_targets)
  foreach(owner IN LISTS velunor_test_owners)
    get_property(targets GLOBAL PROPERTY velunor_tests_${owner})
    add_custom_target(tests_${owner})
    if(targets)
      list(REMOVE_DUPLICATES targets)
      add_dependencies(tests_${owner} ${targets})
    endif()
  endforeach()
endfunction()
