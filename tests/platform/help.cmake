pelnova_add_test(test_help GUI SOURCES test_help.cpp LIBS platform_help platform storage)
target_compile_definitions(test_help PRIVATE
    PELNOVA_HELP_FILE="${PROJECT_SOURCE_DIR}/resources/help/PELNOVA210HELP.hlp")
