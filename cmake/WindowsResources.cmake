# pelnova_windows_resources(TARGET DESCRIPTION): the program icon, the version information and a
# manifest (per-monitor DPI awareness, common controls 6) compiled into the .exe.
function(pelnova_windows_resources target description)
    # The program by its file's name (a target may be named otherwise, as pelvcard.com is).
    get_target_property(PELNOVA_PROGRAM ${target} OUTPUT_NAME)
    if(NOT PELNOVA_PROGRAM)
        set(PELNOVA_PROGRAM ${target})
    endif()
    get_target_property(suffix ${target} SUFFIX)
    if(NOT suffix)
        set(suffix .exe)
    endif()
    set(PELNOVA_FILE_NAME ${PELNOVA_PROGRAM}${suffix})
    set(PELNOVA_DESCRIPTION "${description}")
    set(PELNOVA_ICON ${PROJECT_BINARY_DIR}/resources/drawn/pelnova210.ico)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
    set(PELNOVA_MANIFEST ${dir}/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/resources/windows/program.manifest.in ${PELNOVA_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in ${dir}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${dir}/${target}.rc)
    set_source_files_properties(${dir}/${target}.rc PROPERTIES
        OBJECT_DEPENDS "${PELNOVA_ICON};${PELNOVA_MANIFEST}")
    add_dependencies(${target} pelnova_icon)
endfunction()
