# The database object tree beside the query builder, part of the control's form.
target_sources(activex_form PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TessalyXObjectTree.cpp)
