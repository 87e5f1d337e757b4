# The property pages and the property frame on real widgets, offscreen.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
add_executable(activex_pages_tests ${CMAKE_CURRENT_LIST_DIR}/pages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp ${CMAKE_CURRENT_LIST_DIR}/persist_save_test.cpp)
target_link_libraries(activex_pages_tests PRIVATE activex_pages tessaly_registry Qt6::Test
    GTest::gtest)
target_compile_definitions(activex_pages_tests PRIVATE
    TESSALY_SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/shots")
gtest_discover_tests(activex_pages_tests DISCOVERY_TIMEOUT 60)
