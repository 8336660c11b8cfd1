# A RAM loader image with the stand-in's layout but other bytes: the text at
# the head of its second section reads "TEST" in place of "VEXO". Checked as
# configure checks a real image.
#   cmake -DINPUT=ram_loader_standin.txt -DOUTPUT=other.txt -DCHECK=CheckRamLoader.cmake -P MakeOtherRamLoader.cmake
include(${CHECK})
# file(READ) drops the carriage returns; every line of the image ends in CR LF.
file(READ "${INPUT}" text)
string(REPLACE "@2576\n56 45 58 4F " "@2576\n54 45 53 54 " other "${text}")
if(other STREQUAL text)
  message(FATAL_ERROR "${INPUT}: no section at 0x2576 beginning with \"VEXO\" to change")
endif()
string(REPLACE "\n" "\r\n" other "${other}")
file(WRITE "${OUTPUT}" "${other}")
vexo_check_ram_loader_image("${OUTPUT}")
