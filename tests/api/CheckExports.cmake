# Compares the dynamic symbols that LIBRARY defines (C++ names demangled,
# type information included) with the names of EXPECTED, one a line: fails
# naming each one missing and each one beyond.
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} cannot read ${LIBRARY}")
endif()
string(REPLACE ";" "\\;" table "${table}")
string(REPLACE "\n" ";" lines "${table}")
set(exported "")
foreach(line IN LISTS lines)
  # "0000000000004dd0 T VexoApi::VexoApi()@@VEXO_2.0"; the version is the
  # version script's to give, and its node's own entry ("A VEXO_2.0") no
  # export.
  if(line MATCHES "^[0-9a-f]+ A VEXO_[0-9.]+$")
    continue()
  endif()
  if(line MATCHES "^[0-9a-f]+ [A-Za-z] ([^@]+)(@@?VEXO_[0-9.]+)?$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES exported)
file(STRINGS ${EXPECTED} expected)

set(missing ${expected})
list(REMOVE_ITEM missing ${exported})
set(beyond ${exported})
list(REMOVE_ITEM beyond ${expected})
foreach(name IN LISTS missing)
  message(SEND_ERROR "not exported: ${name}")
endforeach()
foreach(name IN LISTS beyond)
  message(SEND_ERROR "exported beyond the list: ${name}")
endforeach()
list(LENGTH exported count)
message(STATUS "${count} names exported, as listed")
