# The control module TessalyXControls.ocx: the automation classes live in a static library
# (the tests link it directly), the module adds the four exports and hides everything else.
# The target is not named TessalyXControls yet: the installer's package switches its payload
# to a target of that name, and its tests still expect the stand-in module.
add_library(activex_control STATIC
    ${CMAKE_CURRENT_LIST_DIR}/TessalyXControls_TLB.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TessalyXModule.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TessalyXRanges.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TessalyXSelectFormat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TessalyXTextLimit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TessalyXTreeOptions.cpp)
target_include_directories(activex_control PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(activex_control PUBLIC tessaly_com designer_model sqlengine)
set_target_properties(activex_control PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(tessaly_control_ocx MODULE ${CMAKE_CURRENT_LIST_DIR}/TessalyXControls.cpp)
# The shipping name of the control library (the installer packs the module by it).
add_library(TessalyXControls ALIAS tessaly_control_ocx)
target_link_libraries(tessaly_control_ocx PRIVATE activex_form)
set_target_properties(tessaly_control_ocx PROPERTIES
    PREFIX "" SUFFIX ".ocx" OUTPUT_NAME "TessalyXControls"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/TessalyXControls.map)
# nodelete: a tool that closes the module after its call must not unload it (Qt cannot be
# unloaded safely once the control pulls it in).
target_link_options(tessaly_control_ocx PRIVATE
    -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/TessalyXControls.map
    -Wl,--no-undefined -Wl,-z,nodelete)

# The control's form and the control object: Qt widgets. The module links them, but makes no
# widget until a host creates the control (the registration tool loads it with no display).
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(activex_form STATIC ${CMAKE_CURRENT_LIST_DIR}/TessalyImpl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TessalyXControl.cpp ${CMAKE_CURRENT_LIST_DIR}/TessalyXDataLink.cpp)
set_target_properties(activex_form PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON)
target_link_libraries(activex_form PUBLIC activex_control activex_ado designer_widgets Qt6::Widgets)
