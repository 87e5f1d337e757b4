# The metadata provider over the data layer; a static library until the control module holds it.
add_library(activex_ado STATIC ${CMAKE_CURRENT_LIST_DIR}/znADOMetaProvider.cpp)
target_include_directories(activex_ado PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(activex_ado PUBLIC sqlengine platform_db)
