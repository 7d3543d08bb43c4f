# Qt Test cases of the Simulation window over the simulated sensor, port and adapter boards.
if(TARGET gyro_ui_main AND TARGET gyro_ui_simulation AND NOT TARGET test_ui_simulation)
    add_executable(test_ui_simulation ${CMAKE_CURRENT_LIST_DIR}/SimulationWindowTest.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/MainFixture.h)
    set_target_properties(test_ui_simulation PROPERTIES AUTOMOC ON)
    target_link_libraries(test_ui_simulation PRIVATE gyro_ui_main gyro_ui_simulation Qt6::Test
                                                     gyro_warnings)
    add_test(NAME ui_SimulationWindowTest COMMAND test_ui_simulation)
    set_tests_properties(ui_SimulationWindowTest PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
