# The core's libraries for the Windows build, made in the build tree at configure time: the Brotli decoder
# built from Debian's source package, and the headers of nlohmann-json and CLI11 in folders of their own.
#
# All are found the ordinary way afterwards (pkg-config for libbrotlidec, find_package for the others),
# through prefixes under ${VELUNOR_DEPS_DIR} that are the only ones the cross build searches.

set(VELUNOR_DEPS_DIR "${CMAKE_BINARY_DIR}/deps")
set(VELUNOR_BROTLI_RELEASE "bookworm" CACHE STRING "Debian release whose brotli source package is built for Windows")

# ---- Brotli: from its Debian source package (debian_source.cmake), built with this build's toolchain ----
include("${CMAKE_CURRENT_LIST_DIR}/debian_source.cmake")

function(velunor_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
endfunction()

set(brotli_source_root "${VELUNOR_DEPS_DIR}/brotli-source")
set(brotli_build "${VELUNOR_DEPS_DIR}/brotli-build")
set(brotli_stamp "${brotli_build}/velunor-${VELUNOR_BROTLI_RELEASE}.stamp")

if(NOT EXISTS "${brotli_stamp}")
  file(REMOVE_RECURSE "${brotli_build}")
  velunor_debian_source(brotli "${VELUNOR_BROTLI_RELEASE}" "${brotli_source_root}")
endif()

# The unpacked tree, brotli-VERSION, beside the package's .dsc and tarballs.
file(GLOB brotli_source LIST_DIRECTORIES true "${brotli_source_root}/brotli-*")
list(LENGTH brotli_source count)
if(NOT count EQUAL 1 OR NOT EXISTS "${brotli_source}/c/include/brotli/decode.h")
  file(REMOVE "${brotli_stamp}")
  message(FATAL_ERROR "no unpacked brotli source under ${brotli_source_root}")
endif()

get_filename_component(brotli_version "${brotli_source}" NAME)
string(REGEX REPLACE "^brotli-" "" brotli_version "${brotli_version}")

if(NOT EXISTS "${brotli_stamp}")
  message(STATUS "Building the Brotli decoder for Windows from ${brotli_source}")
  # Brotli's own build, with this build's toolchain; only the static decoder and its common part.
  velunor_run("configuring brotli" "${CMAKE_COMMAND}" -S "${brotli_source}" -B "${brotli_build}"
              -G "${CMAKE_GENERATOR}" "--toolchain=${CMAKE_TOOLCHAIN_FILE}" -DCMAKE_BUILD_TYPE=Release
              -DBROTLI_BUNDLED_MODE=ON -DBROTLI_DISABLE_TESTS=ON)
  velunor_run("building brotli" "${CMAKE_COMMAND}" --build "${brotli_build}" --parallel
              --target brotlidec-static brotlicommon-static)
  file(TOUCH "${brotli_stamp}")
endif()

# pkg-config sees this folder and no other: the build machine's own .pc files describe Linux libraries.
set(pkgconfig_dir "${VELUNOR_DEPS_DIR}/pkgconfig")
file(CONFIGURE OUTPUT "${pkgconfig_dir}/libbrotlidec.pc" CONTENT [[
# The Brotli decoder built for Windows in this build tree, linked statically.
Name: libbrotlidec
Description: Brotli decoder library (static, Windows)
Version: @brotli_version@
Cflags: -I@brotli_source@/c/include
Libs: -L@brotli_build@ -lbrotlidec-static -lbrotlicommon-static
]] @ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${pkgconfig_dir}")
set(ENV{PKG_CONFIG_PATH} "")
# The library's folder is searched under the cross build's root path rules, so it joins the root path.
list(APPEND CMAKE_FIND_ROOT_PATH "${brotli_build}" "${brotli_source}")

# ---- nlohmann-json: the build machine's headers and package files, copied into a prefix of their own ----
# Never /usr/include itself on the cross include path: glibc's headers there would shadow mingw's.
find_path(VELUNOR_NLOHMANN_HEADERS nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH
          DOC "folder holding the build machine's nlohmann/ headers")
find_file(VELUNOR_NLOHMANN_CONFIG nlohmann_jsonConfig.cmake PATH_SUFFIXES share/cmake/nlohmann_json
          PATHS /usr NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH DOC "the build machine's nlohmann_json package file")
if(NOT VELUNOR_NLOHMANN_HEADERS OR NOT VELUNOR_NLOHMANN_CONFIG)
  message(FATAL_ERROR "nlohmann-json not found on the build machine (Debian: nlohmann-json3-dev)")
endif()
set(nlohmann_prefix "${VELUNOR_DEPS_DIR}/nlohmann-json")
file(COPY "${VELUNOR_NLOHMANN_HEADERS}/nlohmann" DESTINATION "${nlohmann_prefix}/include")
get_filename_component(nlohmann_config_dir "${VELUNOR_NLOHMANN_CONFIG}" DIRECTORY)
# The package's own files find the headers relative to themselves, so in the copy they name the copy.
file(COPY "${nlohmann_config_dir}/" DESTINATION "${nlohmann_prefix}/share/cmake/nlohmann_json")
set(nlohmann_json_DIR "${nlohmann_prefix}/share/cmake/nlohmann_json" CACHE PATH "nlohmann_json for Windows" FORCE)

# ---- CLI11 (velunor-cli's parser): header-only too, copied the same way ----
find_path(VELUNOR_CLI11_HEADERS CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH DOC "folder holding the build machine's CLI/ headers")
find_file(VELUNOR_CLI11_CONFIG CLI11Config.cmake PATH_SUFFIXES share/cmake/CLI11 lib/cmake/CLI11
          PATHS /usr NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH DOC "the build machine's CLI11 package file")
if(NOT VELUNOR_CLI11_HEADERS OR NOT VELUNOR_CLI11_CONFIG)
  message(FATAL_ERROR "CLI11 not found on the build machine (Debian: libcli11-dev)")
endif()
set(cli11_prefix "${VELUNOR_DEPS_DIR}/cli11")
file(COPY "${VELUNOR_CLI11_HEADERS}/CLI" DESTINATION "${cli11_prefix}/include")
get_filename_component(cli11_config_dir "${VELUNOR_CLI11_CONFIG}" DIRECTORY)
# The package file finds the headers three folders above itself, as in /usr/share/cmake/CLI11.
file(COPY "${cli11_config_dir}/" DESTINATION "${cli11_prefix}/share/cmake/CLI11")
set(CLI11_DIR "${cli11_prefix}/share/cmake/CLI11" CACHE PATH "CLI11 for Windows" FORCE)
