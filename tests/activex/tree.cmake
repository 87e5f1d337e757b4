# The object tree on the control's form: shapes from a fake metadata provider, the demo
# database on SQLite and PostgreSQL, options, and the mouse on real widgets offscreen.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
file(GLOB ACTIVEX_TREE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/object_tree_*_test.cpp)
add_executable(activex_object_tree_tests ${ACTIVEX_TREE_TEST_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/object_tree_main.cpp)
target_link_libraries(activex_object_tree_tests PRIVATE activex_form db_test_support Qt6::Test
    GTest::gtest)
add_dependencies(activex_object_tree_tests demo_database)
target_compile_definitions(activex_object_tree_tests PRIVATE
    TESSALY_TEST_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
# The ODBC driver manager keeps some allocations for the process' life.
gtest_discover_tests(activex_object_tree_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/ado_lsan_suppressions.txt")
