# Qt Test cases of the alarm window over the simulated sensor, and the alarms it sets reaching
# the main window's status flags.
if(TARGET gyro_ui_main AND NOT TARGET test_ui_alarms)
    add_executable(test_ui_alarms
        ${CMAKE_CURRENT_LIST_DIR}/AlarmsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MainFixture.h
        ${PROJECT_SOURCE_DIR}/src/ui/app/GuiOptions.cpp
    )
    set_target_properties(test_ui_alarms PROPERTIES AUTOMOC ON)
    target_link_libraries(test_ui_alarms PRIVATE gyro_ui_main Qt6::Test gyro_warnings)
    add_test(NAME ui_alarms COMMAND test_ui_alarms)
    set_tests_properties(ui_alarms PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
