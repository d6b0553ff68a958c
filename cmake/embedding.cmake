# Build-time embedding and staging: a file as a byte array in a generated header (velunor_embed), the page
# staged with its contact handle (velunor_stage_page), and a directory bundled into a C++ source by the bundle
# tool (velunor_bundle_source, velunor_make_bundle of host/bundle_tool/).

# Embeds INPUT into the generated header embedded/NAME.hpp (under the calling directory's build folder) as a
# byte array (TEXT: NUL-terminated, for scripts) and makes TARGET depend on it and see the header.
function(velunor_embed target input name)
  cmake_parse_arguments(PARSE_ARGV 3 arg "TEXT" "" "")
  set(embedded_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  set(header "${embedded_dir}/${name}.hpp")
  set(text_flag)
  if(arg_TEXT)
    set(text_flag -DTEXT=ON)
  endif()
  # One command per header, however many executables embed it, so parallel builds never write it twice.
  if(NOT TARGET embedded_${name})
    add_custom_command(
      OUTPUT "${header}"
      COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${header}" "-DNAME=${name}" ${text_flag}
              -P "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
      DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
      COMMENT "Embedding ${name}")
    add_custom_target(embedded_${name} DEPENDS "${header}")
  endif()
  add_dependencies(${target} embedded_${name})
  target_include_directories(${target} PRIVATE "${embedded_dir}")
endfunction()

# Copies PAGE_DIR to STAGED_DIR with the contact handle written into index.html; STAGED_FILES (out) names
# the copies, so a bundle of STAGED_DIR can depend on them.
function(velunor_stage_page)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PAGE_DIR;STAGED_DIR;HANDLE;STAGED_FILES" "")
  file(GLOB_RECURSE page_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${arg_PAGE_DIR}/*")
  set(staged_files "")
  foreach(page_file IN LISTS page_files)
    file(RELATIVE_PATH relative "${arg_PAGE_DIR}" "${page_file}")
    list(APPEND staged_files "${arg_STAGED_DIR}/${relative}")
  endforeach()
  # The handle reaches the tool through a file, so no character of it is lost to command-line quoting;
  # rewritten only when it changes, so an unchanged handle restages nothing.
  # An empty HANDLE leaves arg_HANDLE undefined, so both sides are compared as quoted values: an unquoted
  # name that is not a variable would be compared as its own text.
  set(handle_file "${arg_STAGED_DIR}.handle")
  set(previous "")
  if(EXISTS "${handle_file}")
    file(READ "${handle_file}" previous)
  endif()
  if(NOT EXISTS "${handle_file}" OR NOT "${previous}" STREQUAL "${arg_HANDLE}")
    file(WRITE "${handle_file}" "${arg_HANDLE}")
  endif()
  add_custom_command(
    OUTPUT ${staged_files}
    COMMAND velunor_make_bundle stage "${arg_PAGE_DIR}" "${handle_file}" "${arg_STAGED_DIR}"
    DEPENDS velunor_make_bundle ${page_files} "${handle_file}"
    COMMENT "Staging the page with its contact handle"
    VERBATIM)
  set(${arg_STAGED_FILES} ${staged_files} PARENT_SCOPE)
endfunction()

# Generates OUTPUT, a C++ source whose `velunor::FUNCTION()` returns the bundle of every file under
# PAGE_DIR; FILES names those files when they are themselves generated (else they are globbed).
function(velunor_bundle_source)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PAGE_DIR;OUTPUT;FUNCTION" "FILES")
  if(NOT arg_FUNCTION)
    set(arg_FUNCTION page_bundle)
  endif()
  if(NOT arg_FILES)
    file(GLOB_RECURSE arg_FILES CONFIGURE_DEPENDS LIST_DIRECTORIES false "${arg_PAGE_DIR}/*")
  endif()
  add_custom_command(
    OUTPUT "${arg_OUTPUT}"
    COMMAND velunor_make_bundle bundle "${arg_PAGE_DIR}" "${arg_OUTPUT}" ${arg_FUNCTION}
    DEPENDS velunor_make_bundle ${arg_FILES}
    COMMENT "Bundling ${arg_PAGE_DIR}"
    VERBATIM)
endfunction()

# Generates OUTPUT, the C++ source of `velunor::content_security_policy()`, and TEXT_OUTPUT, the same policy as
# text, from the entry document DOCUMENT (the staged one, which is what the hashes must match).
function(velunor_policy_source)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DOCUMENT;OUTPUT;TEXT_OUTPUT" "")
  add_custom_command(
    OUTPUT "${arg_OUTPUT}" "${arg_TEXT_OUTPUT}"
    COMMAND velunor_make_bundle policy "${arg_DOCUMENT}" "${arg_OUTPUT}" "${arg_TEXT_OUTPUT}"
    DEPENDS velunor_make_bundle "${arg_DOCUMENT}"
    COMMENT "Writing the origin's Content-Security-Policy"
    VERBATIM)
endfunction()
