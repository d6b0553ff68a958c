# The Windows build's values both executables and the installer share: the version resource's fields from the
# project's own values, and the folder that ships.
string(REPLACE "." "," VELUNOR_RC_VERSION_COMMAS "${PROJECT_VERSION}.0")
set(VELUNOR_RC_VERSION "${PROJECT_VERSION}")
set(VELUNOR_RC_PRODUCT_NAME "${VELUNOR_PRODUCT_NAME}")
set(VELUNOR_RC_ICON "${PROJECT_SOURCE_DIR}/host/icons/icon.ico")
foreach(value VELUNOR_CLI_DESCRIPTION)
  if("${${value}}" MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${value} \"${${value}}\" holds a quote or a backslash, which a resource script would not "
                        "carry as is")
  endif()
endforeach()
# velunor.exe, velunor-cli.exe and what ships beside them.
set(VELUNOR_DIST_DIR "${PROJECT_BINARY_DIR}/dist")
# Every Windows target of ours: UTF-16 Win32 calls, a lean windows.h without min/max, Windows 10's interfaces.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
