# Qt Test cases of the calibration and register information windows over the simulated
# sensor on the parallel port, with the bus trace.
if(TARGET gyro_ui_main AND TARGET gyro_ui_calibration AND NOT TARGET test_ui_calibration)
    add_executable(test_ui_calibration
        ${CMAKE_CURRENT_LIST_DIR}/CalibrationTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ManualRegTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CalibrationMain.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CalibrationTests.h
        ${CMAKE_CURRENT_LIST_DIR}/MainFixture.h
    )
    set_target_properties(test_ui_calibration PROPERTIES AUTOMOC ON)
    target_link_libraries(test_ui_calibration PRIVATE gyro_ui_main gyro_ui_calibration Qt6::Test
                          gyro_warnings)
    add_test(NAME ui_calibration COMMAND test_ui_calibration)
    set_tests_properties(ui_calibration PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
