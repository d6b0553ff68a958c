# The project's values as C++ constants: velunor_project.hpp, generated from velunor_project.hpp.in into the
# build tree and seen by whatever links the interface library velunor_project.
foreach(value PROJECT_VERSION PROJECT_DESCRIPTION VELUNOR_PRODUCT_NAME VELUNOR_IDENTIFIER VELUNOR_WEBVIEW2_OLDEST)
  if("${${value}}" MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${value} \"${${value}}\" holds a quote or a backslash, which neither a C++ literal "
                        "nor a resource script would carry as is")
  endif()
endforeach()
if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "the version \"${PROJECT_VERSION}\" is not MAJOR.MINOR.PATCH")
endif()
set(velunor_project_dir "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/velunor_project.hpp.in" "${velunor_project_dir}/velunor_project.hpp" @ONLY)
add_library(velunor_project INTERFACE)
target_include_directories(velunor_project INTERFACE "${velunor_project_dir}")
