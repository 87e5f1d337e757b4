# The object tree on the control's form: shapes from a fake metadata provider, the demo
# database on SQLite and PostgreSQL, options, and the mouse on real widgets offscreen.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
add_executable(activex_object_tree_tests
    ${CMAKE_CURRENT_LIST_DIR}/object_tree_shape_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/object_tree_database_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/object_tree_main.cpp)
target_link_libraries(activex_object_tree_tests PRIVATE activex_form db_test_support
    gui_test_support Qt6::Test GTest::gtest)
add_dependencies(activex_object_tree_tests demo_database)
target_compile_definitions(activex_object_tree_tests PRIVATE
    TESSALY_TEST_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
# The ODBC driver manager keeps some allocations for the process' life.
gtest_discover_tests(activex_object_tree_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/ado_lsan_suppressions.txt")
tessaly_add_display_run(activex_object_tree_tests_on_x11 activex_object_tree_tests)

# The same tree as a host sees it: the control created by registration through the container
# library, embedded in a shown window.
add_executable(activex_object_tree_host_tests ${CMAKE_CURRENT_LIST_DIR}/object_tree_host_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/control_main.cpp)
target_link_libraries(activex_object_tree_host_tests PRIVATE host_container activex_control
    tessaly_registry db_test_support gui_test_support Qt6::Test GTest::gtest)
add_dependencies(activex_object_tree_host_tests tessaly_control_ocx regsvr32 demo_database)
target_compile_definitions(activex_object_tree_host_tests PRIVATE
    TESSALY_OCX_PATH="$<TARGET_FILE:tessaly_control_ocx>"
    TESSALY_REGSVR32_PATH="$<TARGET_FILE:regsvr32>")
gtest_discover_tests(activex_object_tree_host_tests DISCOVERY_TIMEOUT 60 PROPERTIES
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/ado_lsan_suppressions.txt")
tessaly_add_display_run(activex_object_tree_host_tests_on_x11 activex_object_tree_host_tests)
