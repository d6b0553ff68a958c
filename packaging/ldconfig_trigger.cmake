# CPack's post-build step (CPACK_POST_BUILD_SCRIPTS): the library's package gets Debian's ldconfig trigger in place
# of the maintainer scripts CPack wrote for it.
#
# CPack 3.25 gives every package with a shared library under /usr/lib a postinst and a postrm that run ldconfig
# themselves; Debian's libc-bin runs it once for all packages through the trigger, and lintian counts each such
# call as a warning and the missing trigger as an error. Only scripts that are exactly CPack's are dropped: a package with any other is removed, so that
# cpack fails (it goes on past an error of this script) rather than ship it with or without them.
set(cpack_postinst "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"configure\" ]; then\n\tldconfig\nfi\n")
set(cpack_postrm "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"remove\" ]; then\n\tldconfig\nfi\n")

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND dpkg-deb --info "${deb}" postinst RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    file(READ "${tree}/DEBIAN/${script}" text)
    if(NOT text STREQUAL cpack_${script})
      file(REMOVE "${deb}")
      message(FATAL_ERROR "${deb}: its ${script} is not CPack's call of ldconfig alone:\n${text}")
    endif()
    file(REMOVE "${tree}/DEBIAN/${script}")
  endforeach()
  file(WRITE "${tree}/DEBIAN/triggers" "activate-noawait ldconfig\n")
  file(CHMOD "${tree}/DEBIAN/triggers" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
  message(STATUS "${deb}: the ldconfig trigger in place of CPack's maintainer scripts")
endforeach()
