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

# The fit and finish of the main window and its dialogs, as found by driving them.
if(TARGET gyro_ui_main AND NOT TARGET test_ui_finish)
    add_executable(test_ui_finish ${CMAKE_CURRENT_LIST_DIR}/FinishTest.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/MainFixture.h)
    set_target_properties(test_ui_finish PROPERTIES AUTOMOC ON)
    target_link_libraries(test_ui_finish PRIVATE gyro_ui_main Qt6::Test gyro_warnings)
    add_test(NAME ui_FinishTest COMMAND test_ui_finish)
    set_tests_properties(ui_FinishTest PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    # Where a dialog lands depends on the window system: the placement again on X11 with a
    # window manager that frames the windows.
    find_program(XVFB_RUN xvfb-run)
    find_program(OPENBOX openbox)
    if(XVFB_RUN AND OPENBOX)
        add_test(NAME ui_FinishTest_x11
                 COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" sh -c
                         "${OPENBOX} & sleep 1; QT_QPA_PLATFORM=xcb $<TARGET_FILE:test_ui_finish> dialogsPutTheirFrameAtTheMainWindowsCorner")
        # The X11 platform's accessibility bridge leaves D-Bus allocations behind at exit.
        set_tests_properties(ui_FinishTest_x11 PROPERTIES ENVIRONMENT
                             "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0")
    endif()
endif()
