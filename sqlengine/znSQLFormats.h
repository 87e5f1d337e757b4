// Layout options of written SQL: a select format per kind of statement, holding list formats
// for the select list and GROUP BY, a FROM format with the ON-condition format, and condition
// formats for WHERE and HAVING. Each contained format has its container as owner, so a change
// anywhere below is announced by the container (and finally by the text builder).
// Getters are named after the property; setters store a different value and record a change.
// Format-valued setters copy the given format with Assign and never take it over.
#pragma once

#include <memory>

#include "sqlengine/znUpdatable.h"

// The one-flag format used for both the select list and GROUP BY; NewLineAfterItem starts false.
class TSQLBuilderItemsListFormat : public TznUpdatablePersistent {
public:
    // With no owner the format stands alone; a container passes itself so that changes here are
    // announced by it.
    explicit TSQLBuilderItemsListFormat(TznUpdatablePersistent* owner = nullptr)
        : TznUpdatablePersistent(owner) {}

    bool NewLineAfterItem() const { return FNewLineAfterItem; }
    void SetNewLineAfterItem(bool v) { SetField(FNewLineAfterItem, v); }

    void Assign(const TSQLBuilderItemsListFormat& src);

private:
    bool FNewLineAfterItem = false;
};

// An unscoped enumeration with explicit values 0 to 3, so each enumerator also converts to int. A
// condition format starts at nlTopmostOr.
enum TSQLBuilderConditionFormatNL {
    nlNone = 0,
    nlTopmostOr = 1,
    nlTopmostLogical = 2,
    nlAllLogical = 3,
};

class TSQLBuilderConditionFormat : public TznUpdatablePersistent {
public:
    explicit TSQLBuilderConditionFormat(TznUpdatablePersistent* owner = nullptr)
        : TznUpdatablePersistent(owner) {}

    // The getter and setter are typed with the enumeration, so a bare int is not accepted without
    // a cast.
    TSQLBuilderConditionFormatNL NewLineAfter() const { return FNewLineAfter; }
    void SetNewLineAfter(TSQLBuilderConditionFormatNL v) { SetField(FNewLineAfter, v); }
    int IndentNestedConditions() const { return FIndentNestedConditions; }
    void SetIndentNestedConditions(int v) { SetField(FIndentNestedConditions, v); }

    void Assign(const TSQLBuilderConditionFormat& src);

private:
    // The defaults are nlTopmostOr and an indent of 2 for nested conditions.
    TSQLBuilderConditionFormatNL FNewLineAfter = nlTopmostOr;
    int FIndentNestedConditions = 2;
};

class TSQLBuilderFromClauseFormat : public TznUpdatablePersistent {
public:
    // Defined out of line because the constructor creates the owned join-condition format.
    explicit TSQLBuilderFromClauseFormat(TznUpdatablePersistent* owner = nullptr);

    bool NewLineAfterDatasource() const { return FNewLineAfterDatasource; }
    void SetNewLineAfterDatasource(bool v) { SetField(FNewLineAfterDatasource, v); }
    bool NewLineAfterJoin() const { return FNewLineAfterJoin; }
    void SetNewLineAfterJoin(bool v) { SetField(FNewLineAfterJoin, v); }
    // The const getter serves reads and Assign sources. The non-const one lets a caller change the
    // nested format in place, and that change is then announced through this format as its owner.
    const TSQLBuilderConditionFormat& JoinConditionFormat() const { return *FJoinConditionFormat; }
    TSQLBuilderConditionFormat& JoinConditionFormat() { return *FJoinConditionFormat; }
    // v may be any condition format, even one without an owner: only its values are copied, and
    // the owned object and its owner link stay as they are.
    void SetJoinConditionFormat(const TSQLBuilderConditionFormat& v) {
        FJoinConditionFormat->Assign(v);
    }

    void Assign(const TSQLBuilderFromClauseFormat& src);

private:
    // A new FROM format starts with no break after a datasource but a break after each join.
    bool FNewLineAfterDatasource = false;
    bool FNewLineAfterJoin = true;
    std::unique_ptr<TSQLBuilderConditionFormat> FJoinConditionFormat;
};

// The top of the tree, holding both list formats and condition formats; its own owner may be null
// or a further container such as the text builder.
class TSQLBuilderSelectFormat : public TznUpdatablePersistent {
public:
    explicit TSQLBuilderSelectFormat(TznUpdatablePersistent* owner = nullptr);

    // The setters for plain values go through SetField, while the format-valued setters below call
    // Assign on the owned child.
    int IndentGlobal() const { return FIndentGlobal; }
    void SetIndentGlobal(int v) { SetField(FIndentGlobal, v); }
    bool MainPartsFromNewLine() const { return FMainPartsFromNewLine; }
    void SetMainPartsFromNewLine(bool v) { SetField(FMainPartsFromNewLine, v); }
    int IndentInPart() const { return FIndentInPart; }
    void SetIndentInPart(int v) { SetField(FIndentInPart, v); }
    bool NewLineAfterPartKeywords() const { return FNewLineAfterPartKeywords; }
    void SetNewLineAfterPartKeywords(bool v) { SetField(FNewLineAfterPartKeywords, v); }

    const TSQLBuilderItemsListFormat& SelectListFormat() const { return *FSelectListFormat; }
    TSQLBuilderItemsListFormat& SelectListFormat() { return *FSelectListFormat; }
    void SetSelectListFormat(const TSQLBuilderItemsListFormat& v) { FSelectListFormat->Assign(v); }
    const TSQLBuilderFromClauseFormat& FromClauseFormat() const { return *FFromClauseFormat; }
    TSQLBuilderFromClauseFormat& FromClauseFormat() { return *FFromClauseFormat; }
    void SetFromClauseFormat(const TSQLBuilderFromClauseFormat& v) { FFromClauseFormat->Assign(v); }
    const TSQLBuilderConditionFormat& WhereFormat() const { return *FWhereFormat; }
    TSQLBuilderConditionFormat& WhereFormat() { return *FWhereFormat; }
    void SetWhereFormat(const TSQLBuilderConditionFormat& v) { FWhereFormat->Assign(v); }
    const TSQLBuilderItemsListFormat& GroupByFormat() const { return *FGroupByFormat; }
    TSQLBuilderItemsListFormat& GroupByFormat() { return *FGroupByFormat; }
    void SetGroupByFormat(const TSQLBuilderItemsListFormat& v) { FGroupByFormat->Assign(v); }
    const TSQLBuilderConditionFormat& HavingFormat() const { return *FHavingFormat; }
    TSQLBuilderConditionFormat& HavingFormat() { return *FHavingFormat; }
    void SetHavingFormat(const TSQLBuilderConditionFormat& v) { FHavingFormat->Assign(v); }

    void Assign(const TSQLBuilderSelectFormat& src);

private:
    // The defaults are global indent 0, main parts on new lines, 2 columns of indent inside a
    // part, and no break after part keywords.
    int FIndentGlobal = 0;
    bool FMainPartsFromNewLine = true;
    int FIndentInPart = 2;
    bool FNewLineAfterPartKeywords = false;
    // WHERE and HAVING get separate condition formats, and the select list and GROUP BY get
    // separate list formats, so each clause is laid out on its own.
    std::unique_ptr<TSQLBuilderItemsListFormat> FSelectListFormat;
    std::unique_ptr<TSQLBuilderFromClauseFormat> FFromClauseFormat;
    std::unique_ptr<TSQLBuilderConditionFormat> FWhereFormat;
    std::unique_ptr<TSQLBuilderItemsListFormat> FGroupByFormat;
    std::unique_ptr<TSQLBuilderConditionFormat> FHavingFormat;
};
