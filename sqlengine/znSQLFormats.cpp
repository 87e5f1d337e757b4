// Copying of layout options: every copy is one batch, announced once and only if a value
// differed.
#include "sqlengine/znSQLFormats.h"

void TSQLBuilderItemsListFormat::Assign(const TSQLBuilderItemsListFormat& src) {
    TznUpdateScope batch(*this);
    SetNewLineAfterItem(src.NewLineAfterItem());
}

void TSQLBuilderConditionFormat::Assign(const TSQLBuilderConditionFormat& src) {
    TznUpdateScope batch(*this);
    SetNewLineAfter(src.NewLineAfter());
    SetIndentNestedConditions(src.IndentNestedConditions());
}

// The nested join-condition format is made here with this format as its owner. Its setter copies
// into this object and never replaces it, so references from JoinConditionFormat() keep pointing
// at it.
TSQLBuilderFromClauseFormat::TSQLBuilderFromClauseFormat(TznUpdatablePersistent* owner)
    : TznUpdatablePersistent(owner),
      FJoinConditionFormat(std::make_unique<TSQLBuilderConditionFormat>(this)) {}

// The join-condition format is copied last through SetJoinConditionFormat, which runs the child's
// own Assign. Because the child's owner is this format, its change is announced through this one.
void TSQLBuilderFromClauseFormat::Assign(const TSQLBuilderFromClauseFormat& src) {
    TznUpdateScope batch(*this);
    SetNewLineAfterDatasource(src.NewLineAfterDatasource());
    SetNewLineAfterJoin(src.NewLineAfterJoin());
    SetJoinConditionFormat(src.JoinConditionFormat());
}

// All five nested formats are made here, each with this format as owner. Their setters later copy
// into these objects instead of swapping them.
TSQLBuilderSelectFormat::TSQLBuilderSelectFormat(TznUpdatablePersistent* owner)
    : TznUpdatablePersistent(owner),
      FSelectListFormat(std::make_unique<TSQLBuilderItemsListFormat>(this)),
      FFromClauseFormat(std::make_unique<TSQLBuilderFromClauseFormat>(this)),
      FWhereFormat(std::make_unique<TSQLBuilderConditionFormat>(this)),
      FGroupByFormat(std::make_unique<TSQLBuilderItemsListFormat>(this)),
      FHavingFormat(std::make_unique<TSQLBuilderConditionFormat>(this)) {}

// The four plain options are copied first, then the five nested formats. Each nested copy lands in
// an object this format already owns, so a caller holding a reference from a non-const getter
// still sees the new values.
void TSQLBuilderSelectFormat::Assign(const TSQLBuilderSelectFormat& src) {
    TznUpdateScope batch(*this);
    SetIndentGlobal(src.IndentGlobal());
    SetMainPartsFromNewLine(src.MainPartsFromNewLine());
    SetIndentInPart(src.IndentInPart());
    SetNewLineAfterPartKeywords(src.NewLineAfterPartKeywords());
    SetSelectListFormat(src.SelectListFormat());
    SetFromClauseFormat(src.FromClauseFormat());
    SetWhereFormat(src.WhereFormat());
    SetGroupByFormat(src.GroupByFormat());
    SetHavingFormat(src.HavingFormat());
}
