# A host program (tools/render-pictures, with the host's Qt SVG module) draws every SVG picture
# at the screen scales 100, 125, 150 and 200 % into raw pixel files and PNG files, and the program
# icon into an .ico for the Windows programs' resources. The programs carry only the raw drawings,
# which start without a PNG decoder; the PNG files serve the tests as a second reading of each.
if(CMAKE_CROSSCOMPILING)
    find_program(PELNOVA_RENDER_PICTURES render-pictures REQUIRED
        HINTS ${PELNOVA_HOST_TOOLS} DOC "Host build of tools/render-pictures")
else()
    add_subdirectory(${PROJECT_SOURCE_DIR}/tools/render-pictures ${CMAKE_BINARY_DIR}/render-pictures)
    set(PELNOVA_RENDER_PICTURES render-pictures)
endif()
set(drawn ${CMAKE_CURRENT_BINARY_DIR}/drawn)
set(drawn_files)
set(drawn_pngs)
# Commands are 20 pixels square, the icon, the about box's pictures and the pointers 32.
foreach(file ${picture_svgs})
    set(svg ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    get_filename_component(group ${file} DIRECTORY)
    get_filename_component(name ${file} NAME_WE)
    set(side 32)
    if(group STREQUAL "pictures" AND NOT name MATCHES "^(pelnova|blink[12])$")
        set(side 20)
    endif()
    set(pngs)
    set(raws)
    foreach(percent 100 125 150 200)
        list(APPEND pngs ${drawn}/${group}/${name}-${percent}.png)
        list(APPEND raws ${drawn}/${group}/${name}-${percent}.argb)
    endforeach()
    set(outputs ${pngs} ${raws})
    set(icon -)
    if(name STREQUAL "pelnova")
        set(icon ${drawn}/pelnova210.ico)
        list(APPEND outputs ${icon})
    endif()
    add_custom_command(OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${drawn}/${group}
        COMMAND ${PELNOVA_RENDER_PICTURES} ${drawn}/${group} ${icon} ${side} ${svg}
        DEPENDS ${svg} ${PELNOVA_RENDER_PICTURES} VERBATIM)
    list(APPEND drawn_files ${raws})
    list(APPEND drawn_pngs ${pngs})
endforeach()
add_custom_target(pelnova_icon DEPENDS ${drawn}/pelnova210.ico)
# The Fusion style reads its group box frame from a PNG file at the first paint, and the PNG reader
# loads every image plugin to do so; the programs draw the same pixels from these.
add_custom_command(OUTPUT ${drawn}/styles/group_box_frame.argb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${drawn}/styles
    COMMAND ${PELNOVA_RENDER_PICTURES} --group-box-frame ${drawn}/styles/group_box_frame.argb
    DEPENDS ${PELNOVA_RENDER_PICTURES} VERBATIM)
list(APPEND drawn_files ${drawn}/styles/group_box_frame.argb)
# Uncompressed, so that a picture is read in place, without a copy.
qt_add_resources(pictures pictures PREFIX "/" BASE ${drawn} FILES ${drawn_files} OPTIONS -no-compress)
add_library(drawn_pngs STATIC)
qt_add_resources(drawn_pngs drawn_pngs PREFIX "/png" BASE ${drawn} FILES ${drawn_pngs})
