pelnova_add_test(test_pictures GUI SOURCES test_pictures.cpp LIBS platform)
