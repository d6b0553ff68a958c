# Writes a C header holding the three page files as byte arrays, uncompressed, for the bare web view.
# Run as: cmake -DPAGE_DIR=<page directory> -DOUTPUT=<header> -P embed_page.cmake
set(files index.html assets/citys.js assets/function.js)
set(names page_index page_citys page_function)
set(text "/* Generated from the page directory; do not edit. */\n")
foreach(file name IN ZIP_LISTS files names)
  file(READ "${PAGE_DIR}/${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  # One line per 32 bytes keeps the header readable in an editor.
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" hex "${hex}")
  string(APPEND text "static const unsigned char ${name}[${size} + 1] = {\n${hex}0};\n")
  string(APPEND text "static const gsize ${name}_size = ${size};\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
