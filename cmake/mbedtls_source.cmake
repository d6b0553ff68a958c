# mbedTLS's source from Debian's source package, for the builds that cannot link Debian's libmbedcrypto (the
# Windows cross build and the WebAssembly module): fetched once at configure time (debian_source.cmake), as
# windows_deps.cmake fetches Brotli's. Sets VELUNOR_MBEDTLS_SOURCE (the unpacked tree) and
# VELUNOR_MBEDTLS_CRYPTO_SOURCES (the few files of libmbedcrypto the project uses: AES, with AES-NI where the
# target has it, and SHA-256).
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/debian_source.cmake")

set(VELUNOR_MBEDTLS_RELEASE "bookworm" CACHE STRING "Debian release whose mbedtls source package is built")
set(mbedtls_root "${CMAKE_BINARY_DIR}/deps/mbedtls-source")
set(mbedtls_stamp "${mbedtls_root}/velunor-${VELUNOR_MBEDTLS_RELEASE}.stamp")

if(NOT EXISTS "${mbedtls_stamp}")
  velunor_debian_source(mbedtls "${VELUNOR_MBEDTLS_RELEASE}" "${mbedtls_root}")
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
