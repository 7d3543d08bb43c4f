# Qt Test cases of the repaint pacing of the main window, on the offscreen platform.
if(TARGET gyro_ui_chart)
    add_executable(test_ui_pacing ${CMAKE_CURRENT_LIST_DIR}/RepaintPacerTest.cpp)
    set_target_properties(test_ui_pacing PROPERTIES AUTOMOC ON)
    target_link_libraries(test_ui_pacing PRIVATE gyro_ui_chart Qt6::Test gyro_warnings)
    add_test(NAME test_ui_pacing COMMAND test_ui_pacing)
    set_tests_properties(test_ui_pacing PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
