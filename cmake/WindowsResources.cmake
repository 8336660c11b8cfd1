# The version resource and the manifest of each shipped program and DLL,
# from the project's version. The programs' manifests ask for no elevation,
# name the Windows versions they know, and make UTF-8 the process's code
# page (Windows 10 1903 on), so that file names outside the ANSI code page
# reach the program whole through its narrow arguments and file calls.
enable_language(RC)

file(READ ${CMAKE_CURRENT_LIST_DIR}/WindowsProgramManifest.xml VEXO_PROGRAM_MANIFEST)

function(vexo_windows_resources target description)
  set(VEXO_RC_NAME ${target})
  set(VEXO_RC_DESCRIPTION "${description}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(VEXO_RC_FILE ${target}.exe)
    set(VEXO_RC_FILETYPE VFT_APP)
    set(VEXO_RC_MANIFEST_ID 1)
    set(VEXO_MANIFEST_PROGRAM "${VEXO_PROGRAM_MANIFEST}")
  else()
    set(VEXO_RC_FILE ${target}.dll)
    set(VEXO_RC_FILETYPE VFT_DLL)
    set(VEXO_RC_MANIFEST_ID 2)
    set(VEXO_MANIFEST_PROGRAM "")
  endif()
  set(folder ${CMAKE_BINARY_DIR}/resources/${target})
  set(VEXO_RC_MANIFEST ${folder}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/WindowsManifest.xml.in ${VEXO_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/WindowsVersion.rc.in ${folder}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
  set_source_files_properties(${folder}/${target}.rc TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS ${VEXO_RC_MANIFEST})
endfunction()
