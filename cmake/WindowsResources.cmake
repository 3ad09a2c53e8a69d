# zelmora_windows_resources(TARGET DESCRIPTION): gives a Windows program its icon (the
# program's own, packaging/icons/zelmora05.ico) and its version resource.
function(zelmora_windows_resources target description)
    set(ZELMORA_NAME ${target})
    set(ZELMORA_DESCRIPTION "${description}")
    set(ZELMORA_ICON ${PROJECT_SOURCE_DIR}/packaging/icons/zelmora05.ico)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    # windres sees no change of the icon by itself.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${ZELMORA_ICON})
endfunction()
