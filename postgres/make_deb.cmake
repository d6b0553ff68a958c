# Builds postgresql-15-velunor_<version>_<architecture>.deb with dpkg-deb from the built extension: its library,
# control file and scripts where Debian's PostgreSQL 15 looks for them, and the project's copyright and changelog.
#   cmake -DLIBRARY=... -DSOURCE=postgres/ -DWORK=... -DDEB=... -DVERSION=... -DMAINTAINER=... -DCHANGELOG=...
#         -DCOPYRIGHT=... -DARCHITECTURE=... -P make_deb.cmake
foreach(required LIBRARY SOURCE WORK DEB VERSION MAINTAINER CHANGELOG COPYRIGHT ARCHITECTURE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "make_deb.cmake needs -D${required}=...")
  endif()
endforeach()
set(package postgresql-15-velunor)
set(tree "${WORK}/${package}")
file(REMOVE_RECURSE "${WORK}")
set(lib "${tree}/usr/lib/postgresql/15/lib")
set(extension "${tree}/usr/share/postgresql/15/extension")
set(doc "${tree}/usr/share/doc/${package}")
file(MAKE_DIRECTORY "${tree}/DEBIAN" "${lib}" "${extension}" "${doc}")

# Stripped as dh_strip strips a plug-in: its symbol table and the build's notes and comments gone.
file(COPY_FILE "${LIBRARY}" "${lib}/velunor.so")
execute_process(COMMAND strip --strip-unneeded --remove-section=.comment --remove-section=.note "${lib}/velunor.so"
                COMMAND_ERROR_IS_FATAL ANY)
file(GLOB scripts "${SOURCE}/velunor--*.sql")
file(COPY "${SOURCE}/velunor.control" ${scripts} DESTINATION "${extension}")
file(COPY_FILE "${COPYRIGHT}" "${doc}/copyright")
file(COPY_FILE "${CHANGELOG}" "${doc}/changelog.gz")

# The libraries it needs, as dpkg-shlibdeps names their packages (it reads a debian/control of the source).
set(shlibs "${WORK}/shlibs")
file(WRITE "${shlibs}/debian/control" "Source: velunor\n\nPackage: ${package}\nArchitecture: any\n")
execute_process(COMMAND dpkg-shlibdeps -O "${lib}/velunor.so" WORKING_DIRECTORY "${shlibs}"
                OUTPUT_VARIABLE substvars COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "shlibs:Depends=([^\n]*)" _ "${substvars}")
set(depends "postgresql-15, ${CMAKE_MATCH_1}")

file(CHMOD_RECURSE "${tree}/usr" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(GLOB_RECURSE files RELATIVE "${tree}" "${tree}/usr/*")
list(SORT files)
set(md5sums "")
set(size 0)
foreach(f IN LISTS files)
  file(MD5 "${tree}/${f}" sum)
  string(APPEND md5sums "${sum}  ${f}\n")
  file(SIZE "${tree}/${f}" bytes)
  math(EXPR size "${size} + (${bytes} + 1023) / 1024")
endforeach()
file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")
file(WRITE "${tree}/DEBIAN/control" "Package: ${package}
Source: velunor
Version: ${VERSION}
Architecture: ${ARCHITECTURE}
Maintainer: ${MAINTAINER}
Installed-Size: ${size}
Depends: ${depends}
Section: database
Priority: optional
Description: test identity numbers in PostgreSQL 15
 The PostgreSQL extension velunor checks, decodes, makes and masks test
 identity numbers in the 18-character layout of the resident identity number
 (GB 11643-1999), against the history of division codes from 1981 to 2024,
 as SQL functions in the schema velunor: is_valid and check of a column,
 make of a table's worth of distinct numbers from a seed (the same numbers
 as velunor-cli's), the divisions with their years of use, and keyed,
 reversible pseudonyms that stay valid (mask and unmask).
")
file(CHMOD "${tree}/DEBIAN/control" "${tree}/DEBIAN/md5sums" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CHMOD "${tree}/DEBIAN" "${tree}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${DEB}" OUTPUT_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
