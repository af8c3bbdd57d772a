# Without Qt's SVG module (the Windows build), a host program draws every SVG picture into PNG
# files at 1x and 2x, and the program icon into an .ico for the programs' resources.
find_program(PELNOVA_RENDER_PICTURES render-pictures REQUIRED
    HINTS ${PELNOVA_HOST_TOOLS} DOC "Host build of tools/render-pictures")
set(drawn ${CMAKE_CURRENT_BINARY_DIR}/drawn)
set(drawn_files)
# Commands are 20 pixels square, the icon, the about box's pictures and the pointers 32.
foreach(file ${picture_svgs})
    set(svg ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    get_filename_component(group ${file} DIRECTORY)
    get_filename_component(name ${file} NAME_WE)
    set(side 32)
    if(group STREQUAL "pictures" AND NOT name MATCHES "^(pelnova|blink[12])$")
        set(side 20)
    endif()
    set(outputs ${drawn}/${group}/${name}.png ${drawn}/${group}/${name}@2x.png)
    set(icon -)
    if(name STREQUAL "pelnova")
        set(icon ${drawn}/pelnova210.ico)
        list(APPEND outputs ${icon})
    endif()
    add_custom_command(OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${drawn}/${group}
        COMMAND ${PELNOVA_RENDER_PICTURES} ${drawn}/${group} ${icon} ${side} ${svg}
        DEPENDS ${svg} VERBATIM)
    list(APPEND drawn_files ${drawn}/${group}/${name}.png ${drawn}/${group}/${name}@2x.png)
endforeach()
add_custom_target(pelnova_icon DEPENDS ${drawn}/pelnova210.ico)
qt_add_resources(pictures pictures PREFIX "/" BASE ${drawn} FILES ${drawn_files})
target_compile_definitions(pictures INTERFACE PELNOVA_DRAWN_PICTURES)

# Qt's Japanese texts for the standard buttons and dialogs: no Qt installation sits beside the
# Windows programs, so they carry the host's translation file.
find_file(PELNOVA_QTBASE_JA qtbase_ja.qm REQUIRED NO_CMAKE_FIND_ROOT_PATH
    PATHS /usr/share/qt6/translations DOC "Qt's Japanese translation file")
qt_add_resources(pictures translations PREFIX "/translations" BASE ${CMAKE_CURRENT_BINARY_DIR}
    FILES ${CMAKE_CURRENT_BINARY_DIR}/qtbase_ja.qm)
configure_file(${PELNOVA_QTBASE_JA} ${CMAKE_CURRENT_BINARY_DIR}/qtbase_ja.qm COPYONLY)
