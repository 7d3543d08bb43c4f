# The strip charts of the main window's "Data Plot" group: the StripChart widget, the
# scale and readout arithmetic, the DataPlotPanel that lays the group out, and the
# RepaintPacer that hands the window's repaints to the display once per frame.
# Included from src/ui/main/CMakeLists.txt (and from scratch builds of the chart alone).
if(NOT TARGET gyro_ui_chart)
    add_library(gyro_ui_chart STATIC
        ${CMAKE_CURRENT_LIST_DIR}/ChartScale.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ChartScale.h
        ${CMAKE_CURRENT_LIST_DIR}/DataPlotPanel.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DataPlotPanel.h
        ${CMAKE_CURRENT_LIST_DIR}/RepaintPacer.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RepaintPacer.h
        ${CMAKE_CURRENT_LIST_DIR}/StripChart.cpp
        ${CMAKE_CURRENT_LIST_DIR}/StripChart.h
    )
    set_target_properties(gyro_ui_chart PROPERTIES AUTOMOC ON)
    target_include_directories(gyro_ui_chart PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(gyro_ui_chart PUBLIC Qt6::Widgets gyro_core PRIVATE gyro_warnings)
endif()
