# The property pages and the part of the module that registers them: Qt widgets, made only
# when a container activates a page (loading the module needs no display).
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(activex_pages STATIC
    ${CMAKE_CURRENT_LIST_DIR}/znPropertyPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TessalyXMainProps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TessalyXSelectFormatFrame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TessalyXSQLBuilderProps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TessalyXModulePages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TessalyXControlPages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TessalyXPersist.cpp)
target_link_libraries(activex_pages PUBLIC activex_control activex_form tessaly_com_qt
    Qt6::Widgets)
set_target_properties(activex_pages PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(tessaly_control_ocx PRIVATE activex_pages)
# The version block and the toolbox image go straight into the module, never through a
# static library that could drop them.
target_sources(tessaly_control_ocx PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TessalyXModuleResources.cpp)
