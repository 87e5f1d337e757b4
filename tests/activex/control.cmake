# Tests of the control module's automation classes, type library, exports and registration.
file(GLOB ACTIVEX_CONTROL_TEST_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/com_*_test.cpp ${CMAKE_CURRENT_LIST_DIR}/options_*_test.cpp)
add_executable(activex_control_tests ${ACTIVEX_CONTROL_TEST_SOURCES})
target_link_libraries(activex_control_tests PRIVATE activex_control tessaly_registry
    GTest::gtest_main)
add_dependencies(activex_control_tests tessaly_control_ocx regsvr32)
target_compile_definitions(activex_control_tests PRIVATE
    TESSALY_OCX_PATH="$<TARGET_FILE:tessaly_control_ocx>"
    TESSALY_REGSVR32_PATH="$<TARGET_FILE:regsvr32>"
    TESSALY_TYPELIB_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/golden/TessalyXControls.idl.txt")
gtest_discover_tests(activex_control_tests DISCOVERY_TIMEOUT 60)
