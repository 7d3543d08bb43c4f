# Qt Test cases of the datalog window, on the offscreen platform over the simulated sensor;
# they also run gyroeval-cli log in-process to compare its files with the window's.
if(TARGET gyro_ui_main AND TARGET gyro_cli)
    add_executable(test_ui_datalog ${CMAKE_CURRENT_LIST_DIR}/DatalogWindowTest.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/MainFixture.h)
    set_target_properties(test_ui_datalog PROPERTIES AUTOMOC ON)
    target_link_libraries(test_ui_datalog PRIVATE gyro_ui_main gyro_cli Qt6::Test gyro_warnings)
    add_test(NAME ui_datalog COMMAND test_ui_datalog)
    set_tests_properties(ui_datalog PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
