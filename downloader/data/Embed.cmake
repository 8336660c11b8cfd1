# Writes a C++ source that holds the data items byte for byte, and whether
# the RAM loader image among them is the stand-in:
#   cmake -DOUTPUT=file.cpp -DITEMS="role=path;role=path..." -DSTAND_IN=ON|OFF -P Embed.cmake
# Each role names the item's ids in DataItems.h (k<role>Type, k<role>Name).
string(CONCAT body "// Generated from the files of downloader/data at build time.\n#include \"data/DataItems.h\"\n"
                   "#include \"data/EmbeddedItems.h\"\n\nnamespace vexo {\nnamespace {\n")
set(table "")
set(index 0)
foreach(item ${ITEMS})
  string(FIND "${item}" "=" equals)
  string(SUBSTRING "${item}" 0 ${equals} role)
  math(EXPR path_start "${equals} + 1")
  string(SUBSTRING "${item}" ${path_start} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char kItem${index}[] = {${bytes}};\n")
  string(APPEND table "    {k${role}Type, k${role}Name, kItem${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(STAND_IN)
  set(stand_in_value true)
else()
  set(stand_in_value false)
endif()
string(APPEND body "}  // namespace\n\nconst EmbeddedItem kEmbeddedItems[${index}] = {\n${table}};\n\n"
                   "const bool kRamLoaderIsStandIn = ${stand_in_value};\n\n}  // namespace vexo\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
