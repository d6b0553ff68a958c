# mbedTLS's source from Debian's source package, for the builds that cannot link Debian's libmbedcrypto (the
# Windows cross build and the WebAssembly module): fetched once at configure time with apt-get source under a
# private apt configuration, as windows_deps.cmake fetches Brotli's. Sets VELUNOR_MBEDTLS_SOURCE (the unpacked
# tree) and VELUNOR_MBEDTLS_CRYPTO_SOURCES (the few files of libmbedcrypto the project uses: AES, with AES-NI
# where the target has it, and SHA-256).
include_guard(GLOBAL)

set(VELUNOR_MBEDTLS_RELEASE "bookworm" CACHE STRING "Debian release whose mbedtls source package is built")
set(mbedtls_root "${CMAKE_BINARY_DIR}/deps/mbedtls-source")
set(mbedtls_stamp "${mbedtls_root}/velunor-${VELUNOR_MBEDTLS_RELEASE}.stamp")

if(NOT EXISTS "${mbedtls_stamp}")
  execute_process(COMMAND apt-get indextargets --format "$(REPO_URI) $(CODENAME) $(COMPONENT)"
                  OUTPUT_VARIABLE targets RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "apt-get indextargets failed (${status}): the mbedtls source needs Debian's apt")
  endif()
  set(mirror "")
  string(REPLACE "\n" ";" targets "${targets}")
  foreach(target IN LISTS targets)
    if(target MATCHES "^([^ ]+) ${VELUNOR_MBEDTLS_RELEASE} main$")
      set(mirror "${CMAKE_MATCH_1}")
      break()
    endif()
  endforeach()
  if(NOT mirror)
    message(FATAL_ERROR "no apt source of this machine serves ${VELUNOR_MBEDTLS_RELEASE} main")
  endif()
  set(apt_dir "${mbedtls_root}/apt")
  file(REMOVE_RECURSE "${mbedtls_root}")
  file(MAKE_DIRECTORY "${apt_dir}/sources.list.d" "${apt_dir}/preferences.d" "${apt_dir}/lists/partial"
                      "${apt_dir}/cache/archives/partial")
  file(WRITE "${apt_dir}/sources.list"
       "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${mirror} ${VELUNOR_MBEDTLS_RELEASE} main\n")
  set(apt_options
      -o "Dir::Etc::SourceList=${apt_dir}/sources.list"
      -o "Dir::Etc::SourceParts=${apt_dir}/sources.list.d"
      -o "Dir::Etc::Preferences=${apt_dir}/preferences"
      -o "Dir::Etc::PreferencesParts=${apt_dir}/preferences.d"
      -o "Dir::State::Lists=${apt_dir}/lists"
      -o "Dir::Cache=${apt_dir}/cache")
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(uid STREQUAL "0")
    list(APPEND apt_options -o "APT::Sandbox::User=root")
  endif()
  message(STATUS "Fetching mbedtls/${VELUNOR_MBEDTLS_RELEASE} from ${mirror}")
  execute_process(COMMAND apt-get ${apt_options} -q update RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "apt-get update (private lists in ${apt_dir}) failed (${status}):\n${output}")
  endif()
  execute_process(COMMAND apt-get ${apt_options} -q source "mbedtls/${VELUNOR_MBEDTLS_RELEASE}"
                  WORKING_DIRECTORY "${mbedtls_root}" RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "apt-get source mbedtls/${VELUNOR_MBEDTLS_RELEASE} failed (${status}):\n${output}")
  endif()
endif()

file(GLOB VELUNOR_MBEDTLS_SOURCE LIST_DIRECTORIES true "${mbedtls_root}/mbedtls-*")
list(FILTER VELUNOR_MBEDTLS_SOURCE EXCLUDE REGEX "[.](dsc|tar[.].*)$")
list(LENGTH VELUNOR_MBEDTLS_SOURCE count)
if(NOT count EQUAL 1 OR NOT EXISTS "${VELUNOR_MBEDTLS_SOURCE}/include/mbedtls/aes.h")
  file(REMOVE "${mbedtls_stamp}")
  message(FATAL_ERROR "no unpacked mbedtls source under ${mbedtls_root}")
endif()
if(NOT EXISTS "${mbedtls_stamp}")
  file(TOUCH "${mbedtls_stamp}")
endif()
set(VELUNOR_MBEDTLS_CRYPTO_SOURCES)
foreach(file aes aesni padlock platform_util sha256)
  list(APPEND VELUNOR_MBEDTLS_CRYPTO_SOURCES "${VELUNOR_MBEDTLS_SOURCE}/library/${file}.c")
endforeach()
