# Qt Test cases of the operational control window over the simulated sensor, on the
# offscreen platform; and the program that shows the window for screenshots.
if(TARGET gyro_ui_main AND TARGET gyro_ui_config AND NOT TARGET test_ui_opcontrol)
    add_executable(test_ui_opcontrol
        ${CMAKE_CURRENT_LIST_DIR}/OpControlTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MainFixture.h
    )
    set_target_properties(test_ui_opcontrol PROPERTIES AUTOMOC ON)
    target_link_libraries(test_ui_opcontrol PRIVATE gyro_ui_main gyro_ui_config Qt6::Test gyro_warnings)
    add_test(NAME ui_opcontrol COMMAND test_ui_opcontrol)
    set_tests_properties(ui_opcontrol PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
