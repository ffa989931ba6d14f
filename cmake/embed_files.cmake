# Turns files into a C++ source with one byte array each, named PREFIX and
# the entry's name, with its size beside it:
#   cmake -DOUT=file.cpp -DDIR=folder -DPREFIX=scuttel_doc_
#         -DENTRIES=name:file,name:file -P embed_files.cmake
string(REPLACE "," ";" entries "${ENTRIES}")
set(text "// Made from ${DIR} by embed_files.cmake; do not edit.\n#include <cstddef>\n#include <cstdint>\n")
foreach(entry ${entries})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 name)
  list(GET parts 1 file)
  file(READ ${DIR}/${file} hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND text "extern const uint8_t ${PREFIX}${name}[] = {\n${bytes}};\n")
  string(APPEND text "extern const size_t ${PREFIX}${name}_size = ${size};\n")
endforeach()
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
