# Copies a file that ships to Windows users with the mode a user expects, whatever the source's own.
# cmake -DSOURCE=<file> -DDESTINATION=<file> [-DPROGRAM=ON] -P ship_file.cmake
# A program is rwxr-xr-x, anything else rw-r--r--: NuGet's extraction leaves the loader and its licence
# rwxr--r--, and a copy keeps the source's mode.
if(NOT DEFINED SOURCE OR NOT DEFINED DESTINATION)
  message(FATAL_ERROR "ship_file.cmake needs -DSOURCE=<file> -DDESTINATION=<file>")
endif()
if(NOT SOURCE STREQUAL DESTINATION)
  file(COPY_FILE "${SOURCE}" "${DESTINATION}" ONLY_IF_DIFFERENT)
endif()
set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(PROGRAM)
  list(APPEND mode OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
endif()
file(CHMOD "${DESTINATION}" PERMISSIONS ${mode})
