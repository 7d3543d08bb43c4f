# Qt Test cases of the adapter dialogs against the simulated adapter boards, run on the
# offscreen platform; and the program that shows them for screenshots.
if(TARGET gyro_ui_usb AND NOT TARGET test_ui_usb)
    add_executable(test_ui_usb
        ${CMAKE_CURRENT_LIST_DIR}/UsbBench.h
        ${CMAKE_CURRENT_LIST_DIR}/UsbDialogsTest.cpp
    )
    set_target_properties(test_ui_usb PROPERTIES AUTOMOC ON)
    target_link_libraries(test_ui_usb PRIVATE gyro_ui_usb gyro_app gyro_sim Qt6::Test gyro_warnings)
    add_test(NAME test_ui_usb COMMAND test_ui_usb)
    set_tests_properties(test_ui_usb PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()

# Not a test: saves pictures of both dialogs (run under xvfb-run for the real platform).
if(TARGET gyro_ui_usb AND NOT TARGET usb_dialog_shots)
    add_executable(usb_dialog_shots ${CMAKE_CURRENT_LIST_DIR}/UsbDialogShots.cpp)
    target_link_libraries(usb_dialog_shots PRIVATE gyro_ui_usb gyro_sim gyro_warnings)
endif()
