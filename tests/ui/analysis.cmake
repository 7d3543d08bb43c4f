# Qt Test cases of the noise analysis window, on the simulated sensor, offscreen.
if(TARGET gyro_ui_main AND TARGET gyro_ui_analysis)
    add_executable(test_ui_analysis ${CMAKE_CURRENT_LIST_DIR}/NoiseAnalysisTest.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/MainFixture.h)
    set_target_properties(test_ui_analysis PROPERTIES AUTOMOC ON)
    target_link_libraries(test_ui_analysis PRIVATE gyro_ui_main gyro_ui_analysis Qt6::Test
                                                   gyro_warnings)
    add_test(NAME test_ui_analysis COMMAND test_ui_analysis)
    set_tests_properties(test_ui_analysis PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
