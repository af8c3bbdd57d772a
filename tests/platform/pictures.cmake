pelnova_add_test(test_pictures GUI SOURCES test_pictures.cpp LIBS platform)
if(WIN32)
    target_compile_definitions(test_pictures PRIVATE PELNOVA_DRAWN_PICTURES)
endif()
