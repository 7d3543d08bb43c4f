# The adapter dialogs: card selection, card setup, and the main window's ways into them.
# Included from src/ui/interface/CMakeLists.txt.
if(NOT TARGET gyro_ui_usb)
    add_library(gyro_ui_usb STATIC
        ${CMAKE_CURRENT_LIST_DIR}/UsbDialogSupport.cpp
        ${CMAKE_CURRENT_LIST_DIR}/UsbDialogSupport.h
        ${CMAKE_CURRENT_LIST_DIR}/UsbInterface.cpp
        ${CMAKE_CURRENT_LIST_DIR}/UsbInterface.h
        ${CMAKE_CURRENT_LIST_DIR}/frmUSBdebug.cpp
        ${CMAKE_CURRENT_LIST_DIR}/frmUSBdebug.h
        ${CMAKE_CURRENT_LIST_DIR}/frmUSBselect.cpp
        ${CMAKE_CURRENT_LIST_DIR}/frmUSBselect.h
    )
    set_target_properties(gyro_ui_usb PROPERTIES AUTOMOC ON)
    target_include_directories(gyro_ui_usb PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
    target_link_libraries(gyro_ui_usb PUBLIC Qt6::Widgets gyro_ui_common gyro_usb gyro_core
                                      PRIVATE gyro_warnings)
endif()
