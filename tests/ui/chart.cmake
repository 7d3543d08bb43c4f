# Qt Test cases of the strip charts, run on the offscreen platform.
if(TARGET gyro_ui_chart)
    add_executable(test_ui_chart ${CMAKE_CURRENT_LIST_DIR}/StripChartTest.cpp)
    set_target_properties(test_ui_chart PROPERTIES AUTOMOC ON)
    target_link_libraries(test_ui_chart PRIVATE gyro_ui_chart Qt6::Test gyro_warnings)
    add_test(NAME test_ui_chart COMMAND test_ui_chart)
    set_tests_properties(test_ui_chart PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
