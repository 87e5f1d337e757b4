// The SQL-92 parser: statements, query expressions with their union operators, select lists,
// ORDER BY and GROUP BY, object names, identifiers and aliases, function calls, and the FROM
// clause with its joins and derived tables. Expressions and search conditions come from
// SQL92ExpressionRules, which calls back into the sub-query, function-call and identifier rules
// defined here.
//
// Each rule is a pair: ExploreX advances the path list over one instance of the rule, BuildX
// replays the first surviving path through the same decisions and tokens and creates the nodes.
// The lookahead filter of every option, choice and repetition is part of the grammar: it decides
// which paths exist, so which one is replayed and where a failed parse is reported.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/SQL92ParsExpr.h"

class TSQLSubQueryExpressions;
class TSQLSubQueryExpression;
class TSQLSubQuerySelectExpression;
class TSQLSelectItems;
class TSQLOrderByClause;
class TSQLOrderByItem;
class TSQLGroupByList;
class TSQLFromClause;
class TSQLFromItem;
class TSQLAlias;

class SQL92Parser : public SQL92ExpressionRules {
public:
    using SQL92ExpressionRules::SQL92ExpressionRules;

    // The parser class the SQL-92 provider names.
    static std::unique_ptr<TznBaseParser> Create(TznBaseScanner* scanner,
                                                 TznBaseSyntaxProvider* syntaxProvider);

    void ExploreSelectStatement(TznWayPointsList& paths) override;
    std::unique_ptr<TSQLSelectStatement> BuildSelectStatement() override;
    void ExploreObjectName(TznWayPointsList& paths) override;
    std::unique_ptr<TSQLDatabaseObject> BuildObjectName() override;
    void ExploreSelectItem(TznWayPointsList& paths) override;
    std::unique_ptr<TSQLSelectItem> BuildSelectItem() override;
    void ExploreFromObject(TznWayPointsList& paths) override;
    std::unique_ptr<TSQLFromSource> BuildFromObject() override;
    void ExploreIdentifier(TznWayPointsList& paths) override;

protected:
    void ExploreSubquery(TznWayPointsList& paths) override;
    std::unique_ptr<TSQLSubSelectStatement> BuildSubquery() override;
    void ExploreFunctionCall(TznWayPointsList& paths) override;
    std::unique_ptr<TSQLFunction> BuildFunctionCall() override;
    std::string_view BuildIdentifier() override;

private:
    // ---- recogniser patterns ----
    // Shortcut for an object name followed by an Expect of kind (paths not empty): true when
    // every path is known to die there, after recording the failure as they would have; the
    // paths are then gone. False leaves them untouched.
    bool ObjectNameThenFails(TznWayPointsList& paths, int kind);
    // A null filter lets every path through ("always").
    // Option and repetition are the shared patterns of the expression rules.
    template <class Body>
    void Option(TznWayPointsList& paths, const TznKindSet& presentFilter,
                const TznKindSet* absentFilter, Body body) {
        ExploreOption(paths, presentFilter, absentFilter, body);
    }
    template <class Item>
    void Repeat(TznWayPointsList& paths, const TznKindSet& itemFilter,
                const TznKindSet* exitFilter, Item item) {
        ExploreRepetition(paths, itemFilter, exitFilter, item);
    }
    // Choice: alternative k is explored on the paths passing filters[k] and records k; the
    // survivors of alternative 0 come first, then those of 1, and so on.
    // filterOf(k) gives the filter of alternative k; body(k, paths) explores it.
    template <class FilterOf, class Body>
    void Choice(TznWayPointsList& paths, int count, FilterOf filterOf, Body body);
    // The plain forms, without shortcuts.
    template <class FilterOf, class Body>
    void ChoicePlain(TznWayPointsList& paths, int count, FilterOf filterOf, Body body);
    // A choice between single tokens, alternative k being the token kinds[k].
    void TokenChoice(TznWayPointsList& paths, std::initializer_list<int> kinds);

    // ---- statements and queries ----
    void ExploreQueryExpression(TznWayPointsList& paths);
    void BuildQueryExpression(TSQLSubQueryExpressions& members);
    void ExploreQueryTerm(TznWayPointsList& paths);
    std::unique_ptr<TSQLSubQueryExpression> BuildQueryTerm();
    void ExploreQuerySpecification(TznWayPointsList& paths);
    std::unique_ptr<TSQLSubQuerySelectExpression> BuildQuerySpecification();
    void ExploreSelectClause(TznWayPointsList& paths);
    void ExploreSelectItemRule(TznWayPointsList& paths);
    void BuildSelectClause(TSQLSubQuerySelectExpression& block);
    void ExploreSelectList(TznWayPointsList& paths);
    void ExploreSelectListRule(TznWayPointsList& paths);
    std::unique_ptr<TSQLSelectItems> BuildSelectList();
    void ExploreOrderByClause(TznWayPointsList& paths);
    std::unique_ptr<TSQLOrderByClause> BuildOrderByClause();
    void ExploreOrderByItem(TznWayPointsList& paths);
    std::unique_ptr<TSQLOrderByItem> BuildOrderByItem();
    void ExploreGroupByClause(TznWayPointsList& paths);
    std::unique_ptr<TSQLGroupByList> BuildGroupByClause();

    // ---- names and aliases ----
    // The qualifier options of an object name, level 0 being the outermost.
    void ExploreNameQualifiers(TznWayPointsList& paths, int level);
    // Levels below qualifiers are present (direct mode; replay reads them).
    void BuildNameQualifiers(TSQLDatabaseObject& name, int level, int qualifiers);
    // part = identifier | nothing.
    void ExploreNamePart(TznWayPointsList& paths);
    void BuildNamePart(TSQLDatabaseObject& name);
    // alias = identifier | string-token; item-alias-name has the same shape.
    void ExploreAlias(TznWayPointsList& paths);
    std::string BuildAlias();
    // ( AS | nothing ) alias.
    void ExploreAsAlias(TznWayPointsList& paths);
    std::unique_ptr<TSQLAlias> BuildAsAlias();

    // ---- FROM ----
    void ExploreFromClause(TznWayPointsList& paths);
    std::unique_ptr<TSQLFromClause> BuildFromClause();
    void ExploreFromList(TznWayPointsList& paths);
    void ExploreFromListRule(TznWayPointsList& paths);
    void BuildFromList(TSQLFromItem& item);
    void ExploreTableReference(TznWayPointsList& paths);
    void ExploreTableReferenceRule(TznWayPointsList& paths);
    std::unique_ptr<TSQLFromSource> BuildTableReference();
    void ExploreJoinElement(TznWayPointsList& paths);
    std::unique_ptr<TSQLFromSource> BuildJoinElement();
    void ExploreJoinType(TznWayPointsList& paths);
    void ExploreNestedJoinRest(TznWayPointsList& paths);
    void BuildNestedJoinRest(TSQLFromItem& item);

    // The last name BuildIdentifier undoubled quotes in; its result views it.
    std::string UnquotedName;
};

// ---- recogniser patterns ----
// Every copy of a list is marked (or forked) before a token is consumed on it: copies share
// their last points, and consuming advances a point in place.

// Shortcuts: each pattern first looks whether only one branch can take any path, and then runs
// that branch on the list itself; a single path that takes several branches is held as a point.
// Both give the same paths in the same order as the plain pattern without copying lists. Only
// one branch is the common case, since the filters are exact.

template <class FilterOf, class Body>
void SQL92Parser::Choice(TznWayPointsList& paths, int count, FilterOf filterOf, Body body) {
    if (paths.IsEmpty()) return;
    if (!Shortcuts) {
        ChoicePlain(paths, count, filterOf, body);
        return;
    }
    int only = -1;  // the one alternative some path can take; -2 when several can
    for (int k = 0; k < count && only != -2; ++k) {
        const TznKindSet* filter = filterOf(k);
        if (filter && !AnyNextIn(paths, *filter)) continue;
        only = only == -1 ? k : -2;
    }
    if (only == -1) {
        paths.Clear();
        return;
    }
    if (only >= 0) {
        if (const TznKindSet* filter = filterOf(only)) KeepIfNextIn(paths, *filter);
        Mark(paths, only);
        body(only, paths);
        return;
    }
    if (paths.GetCount() == 1) {
        // One path into several alternatives: the path is held as a point, not a list.
        TznWayPointsList working = NewList();
        TznPathArena& arena = GetArena();
        const TznPointIndex path = paths.First();
        const int next = NextKind(path);
        arena.AddRef(path);
        paths.Clear();  // now gathers the survivors
        for (int k = 0; k < count; ++k) {
            const TznKindSet* filter = filterOf(k);
            if (filter && !filter->Contains(next)) continue;
            working.Clear();
            working.Add(path);
            Mark(working, k);
            body(k, working);
            paths.AddAll(working);
        }
        arena.Release(path);
        return;
    }
    ChoicePlain(paths, count, filterOf, body);
}

template <class FilterOf, class Body>
void SQL92Parser::ChoicePlain(TznWayPointsList& paths, int count, FilterOf filterOf, Body body) {
    TznWayPointsList working = NewList();
    TznWayPointsList spare = NewList();
    spare.MoveFrom(paths);  // paths now gathers the survivors
    for (int k = 0; k < count; ++k) {
        const TznKindSet* filter = filterOf(k);
        if (filter) {
            if (!CopyIfNextIn(working, spare, *filter)) continue;
        } else {
            working.CopyFrom(spare);
            if (working.IsEmpty()) continue;
        }
        Mark(working, k);
        body(k, working);
        paths.AddAll(working);
    }
}
