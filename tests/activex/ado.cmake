# Tests of the metadata provider on all three backends. One process runs them all, because it
# starts the private PostgreSQL server once (and stops it whatever the outcome).
add_executable(activex_ado_tests ${CMAKE_CURRENT_LIST_DIR}/ado_provider_test.cpp)
target_link_libraries(activex_ado_tests PRIVATE activex_ado designer_model db_test_support
                      GTest::gtest)
add_dependencies(activex_ado_tests demo_database)
add_test(NAME activex_ado_tests COMMAND activex_ado_tests)
set_tests_properties(activex_ado_tests PROPERTIES TIMEOUT 120)
set_tests_properties(activex_ado_tests PROPERTIES
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/ado_lsan_suppressions.txt")
