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
    TESSALY_TYPELIB_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/golden/TessalyXControls.idl.txt"
    TESSALY_REGISTRY_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/golden/registry_after_register.txt")
gtest_discover_tests(activex_control_tests DISCOVERY_TIMEOUT 60)

# The control's form on real widgets, offscreen, against the demo database.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
add_executable(activex_form_tests ${CMAKE_CURRENT_LIST_DIR}/form_test.cpp)
target_link_libraries(activex_form_tests PRIVATE activex_form db_test_support gui_test_support
    Qt6::Test GTest::gtest)
add_dependencies(activex_form_tests demo_database)
gtest_discover_tests(activex_form_tests DISCOVERY_TIMEOUT 60)
tessaly_add_display_run(activex_form_tests_on_x11 activex_form_tests)

# The control object through the container library: created by program identifier from a
# temporary registry, embedded in a shown window, offscreen.
file(GLOB ACTIVEX_HOST_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/control_*_test.cpp)
add_executable(activex_host_tests ${ACTIVEX_HOST_TEST_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/control_main.cpp)
find_package(SQLite3 REQUIRED)
target_link_libraries(activex_host_tests PRIVATE host_container activex_control tessaly_registry
    platform_db
    db_test_support gui_test_support SQLite::SQLite3 Qt6::Test GTest::gtest)
add_dependencies(activex_host_tests tessaly_control_ocx regsvr32 demo_database)
target_compile_definitions(activex_host_tests PRIVATE
    TESSALY_OCX_PATH="$<TARGET_FILE:tessaly_control_ocx>"
    TESSALY_REGSVR32_PATH="$<TARGET_FILE:regsvr32>"
    TESSALY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The PostgreSQL ODBC driver keeps allocations until the process ends.
gtest_discover_tests(activex_host_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/ado_lsan_suppressions.txt")
tessaly_add_display_run(activex_host_tests_on_x11 activex_host_tests)
# The property frame at scale 2: offscreen (a 400 by 400 screen then), and on a display whose
# screen is 800 by 500 at that scale.
add_test(NAME activex_property_frame_scale_2
         COMMAND activex_host_tests --gtest_filter=ControlPages.ThePropertyFrameFits*)
set_tests_properties(activex_property_frame_scale_2 PROPERTIES ENVIRONMENT
    "QT_SCALE_FACTOR=2;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/ado_lsan_suppressions.txt")
tessaly_add_display_run(activex_property_frame_scale_2_on_x11 activex_host_tests
    --gtest_filter=ControlPages.ThePropertyFrameFits*)
set_tests_properties(activex_property_frame_scale_2_on_x11 PROPERTIES ENVIRONMENT
    "QT_SCALE_FACTOR=2;TESSALY_XVFB_SCREEN=1600x1000x24;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/gui/display_lsan_suppressions.txt")
