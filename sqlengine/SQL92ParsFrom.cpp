// FROM rules of the SQL-92 parser: the clause, its list of sources, table references (names,
// function calls, derived tables, bracketed source lists) and the join elements, including a
// join whose right operand is itself an unbracketed join chain.
#include "sqlengine/SQL92Pars.h"

#include "sqlengine/znExpressions.h"
#include "sqlengine/znStatements.h"

using namespace sql92;

namespace {

constexpr TznKindSet OpenBracket{tkOpenBracket};
constexpr TznKindSet CloseBracket{tkCloseBracket};
constexpr TznKindSet Comma{tkComma};
constexpr TznKindSet CrossWord{tkCross};
constexpr TznKindSet JoinWord{tkJoin};
constexpr TznKindSet InnerWord{tkInner};
constexpr TznKindSet OuterWord{tkOuter};
constexpr TznKindSet JoinTypeStart{tkJoin, tkInner, tkLeft, tkRight, tkFull};
constexpr TznKindSet JoinTypeWord{tkInner, tkLeft, tkRight, tkFull};
constexpr TznKindSet OuterSide{tkLeft, tkRight, tkFull};
constexpr TznKindSet SourceStart = NameStart + TznKindSet{tkOpenBracket};
constexpr TznKindSet QueryStart{tkOpenBracket, tkSelect};
constexpr TznKindSet AliasOrAs = AliasStart + TznKindSet{tkAs};
constexpr int SideKinds[] = {tkLeft, tkRight, tkFull};

}  // namespace

// ---------------------------------------------------------------- entry operation

void SQL92Parser::ExploreFromObject(TznWayPointsList& paths) { ExploreTableReference(paths); }

std::unique_ptr<TSQLFromSource> SQL92Parser::BuildFromObject() { return BuildTableReference(); }

// ---------------------------------------------------------------- from-clause
// FROM [ from-list ]

void SQL92Parser::ExploreFromClause(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    Expect(paths, tkFrom);
    Option(paths, SourceStart, nullptr, [this](TznWayPointsList& p) { ExploreFromList(p); });
}

std::unique_ptr<TSQLFromClause> SQL92Parser::BuildFromClause() {
    auto clause = NewNode<TSQLFromClause>(GetSyntaxProvider());
    Take(tkFrom);
    if (PresentIn(SourceStart)) BuildFromList(*clause);
    return clause;
}

// ---------------------------------------------------------------- from-list
// table-reference { join-element }

void SQL92Parser::ExploreFromList(TznWayPointsList& paths) {
    ExploreRemembered(mrFromList, paths, [this](TznWayPointsList& p) { ExploreFromListRule(p); });
}

void SQL92Parser::ExploreFromListRule(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    ExploreTableReference(paths);
    Repeat(paths, JoinStart, nullptr, [this](TznWayPointsList& p) { ExploreJoinElement(p); });
}

void SQL92Parser::BuildFromList(TSQLFromItem& item) {
    item.Add(BuildTableReference());
    // Nothing after a source list starts a join element.
    while (PresentIn(JoinStart)) item.Add(BuildJoinElement());
}

// ---------------------------------------------------------------- table-reference
// "(" ( from-list ")" | subquery ")" ( AS | nothing ) alias [ "(" alias { "," alias } ")" ] )
// | function-call [ ( AS | nothing ) alias ] | object-name [ ( AS | nothing ) alias ]

void SQL92Parser::ExploreTableReference(TznWayPointsList& paths) {
    ExploreRemembered(mrTableReference, paths,
                      [this](TznWayPointsList& p) { ExploreTableReferenceRule(p); });
}

void SQL92Parser::ExploreTableReferenceRule(TznWayPointsList& paths) {
    static constexpr TznKindSet Never{};
    // A function call and a plain name share their filter: the call dies at its missing "(",
    // the name at the "(" that follows it. Before a name chain with no "(" after it the call
    // is sure to die: its failure is noted and the name runs on the paths in place.
    const int callFurthest = Shortcuts ? NameChainFailure(paths, tkOpenBracket) : -1;
    if (callFurthest >= 0) NoteFailedExpect(callFurthest);
    Choice(
        paths, 3,
        [callFurthest](int k) {
            return k == 0 ? &OpenBracket : k == 1 && callFurthest >= 0 ? &Never : &NameStart;
        },
        [this](int k, TznWayPointsList& p) {
            if (k == 1) {
                ExploreFunctionCall(p);
            } else if (k == 2) {
                ExploreObjectName(p);
            } else {
                // One nesting level for the bracket, around a source list or a sub-query.
                TznDepthGuard guard(*this, p);
                Expect(p, tkOpenBracket);
                Choice(
                    p, 2, [](int inner) { return inner == 0 ? &SourceStart : &QueryStart; },
                    [this](int inner, TznWayPointsList& q) {
                        if (inner == 0) {
                            ExploreFromList(q);
                            Expect(q, tkCloseBracket);
                            return;
                        }
                        ExploreSubquery(q);
                        Expect(q, tkCloseBracket);
                        ExploreAsAlias(q);
                        Option(q, OpenBracket, nullptr, [this](TznWayPointsList& c) {
                            Expect(c, tkOpenBracket);
                            ExploreAlias(c);
                            Repeat(c, Comma, &CloseBracket, [this](TznWayPointsList& n) {
                                Expect(n, tkComma);
                                ExploreAlias(n);
                            });
                            Expect(c, tkCloseBracket);
                        });
                    });
                return;
            }
            Option(p, AliasOrAs, nullptr, [this](TznWayPointsList& q) { ExploreAsAlias(q); });
        });
}

std::unique_ptr<TSQLFromSource> SQL92Parser::BuildTableReference() {
    TznBaseSyntaxProvider* provider = GetSyntaxProvider();
    const int choice = Decide([this] {
        const int next = PeekKind();
        if (next == tkOpenBracket) return 0;
        if (!NameStart.Contains(next)) GiveUp();
        // A name that no "(" follows is no function call.
        return PeekKind(ScanNameChain().After) == tkOpenBracket ? 1 : 2;
    });
    if (choice == 0) {
        TznDepthGuard guard(*this);
        Take(tkOpenBracket);
        const int inner = Decide([this] {
            const int next = PeekKind();
            if (next == tkSelect) return 1;
            if (NameStart.Contains(next)) return 0;
            if (next != tkOpenBracket) GiveUp();
            // A bracket here opens a source of the list, or a query term when brackets lead to
            // a SELECT. Exploring then reads both until the bracket closes, at every such
            // level, and may find the text too complex: it decides such texts.
            if (QueryInBrackets(1)) GiveUp();
            return 0;
        });
        if (inner == 0) {
            auto group = NewNode<TSQLFromItem>(provider);
            BuildFromList(*group);
            Take(tkCloseBracket);
            return group;
        }
        auto derived = NewNode<TSQLFromQuery>(provider);
        derived->Query = BuildSubquery();
        Take(tkCloseBracket);
        derived->Alias = BuildAsAlias();
        if (Present(tkOpenBracket)) {
            Take(tkOpenBracket);
            derived->ColumnAliases.push_back(BuildAlias());
            // Only ")" ends the names.
            while (Present(tkComma)) {
                Take(tkComma);
                derived->ColumnAliases.push_back(BuildAlias());
            }
            Take(tkCloseBracket);
        }
        return derived;
    }
    std::unique_ptr<TSQLFromSource> source;
    if (choice == 1) {
        auto function = NewNode<TSQLFromFunction>(provider);
        function->FunctionCall = BuildFunctionCall();
        source = std::move(function);
    } else {
        auto object = NewNode<TSQLFromObject>(provider);
        object->ObjectName = BuildObjectName();
        source = std::move(object);
    }
    if (PresentIn(AliasOrAs)) source->Alias = BuildAsAlias();
    return source;
}

// ---------------------------------------------------------------- join-element
// "," table-reference | CROSS JOIN table-reference
// | join-type JOIN join-operand ON search-condition
// join-operand = table-reference | nested-join

void SQL92Parser::ExploreJoinElement(TznWayPointsList& paths) {
    Choice(
        paths, 3,
        [](int k) { return k == 0 ? &Comma : k == 1 ? &CrossWord : &JoinTypeStart; },
        [this](int k, TznWayPointsList& p) {
            if (k == 0) {
                Expect(p, tkComma);
                ExploreTableReference(p);
                return;
            }
            if (k == 1) {
                Expect(p, tkCross);
                Expect(p, tkJoin);
                ExploreTableReference(p);
                return;
            }
            ExploreJoinType(p);
            Expect(p, tkJoin);
            // The operand is a table reference, or a nested join when join elements follow it.
            // The reference is read once for both: as two alternatives, every bracket of a
            // right-nested chain doubled the live paths until its ON told them apart.
            ExploreTableReference(p);
            Option(p, JoinStart, nullptr, [this](TznWayPointsList& q) { ExploreNestedJoinRest(q); });
            Expect(p, tkOn);
            ExploreLogicalExpression(p);
        });
}

// ( INNER | ( LEFT | RIGHT | FULL ) [ OUTER ] ) | nothing

void SQL92Parser::ExploreJoinType(TznWayPointsList& paths) {
    Choice(
        paths, 2, [](int k) { return k == 0 ? &JoinTypeWord : &JoinWord; },
        [this](int k, TznWayPointsList& p) {
            if (k == 1) return;
            Choice(
                p, 2, [](int inner) { return inner == 0 ? &InnerWord : &OuterSide; },
                [this](int inner, TznWayPointsList& q) {
                    if (inner == 0) {
                        Expect(q, tkInner);
                        return;
                    }
                    TokenChoice(q, {tkLeft, tkRight, tkFull});
                    Option(q, OuterWord, &JoinWord,
                           [this](TznWayPointsList& o) { Expect(o, tkOuter); });
                });
        });
}

std::unique_ptr<TSQLFromSource> SQL92Parser::BuildJoinElement() {
    TznBaseSyntaxProvider* provider = GetSyntaxProvider();
    const int choice = Decide([this] {
        const int next = PeekKind();
        if (next == tkComma) return 0;
        if (next == tkCross) return 1;
        if (JoinTypeStart.Contains(next)) return 2;
        GiveUp();
    });
    if (choice == 0) {
        Take(tkComma);
        return BuildTableReference();
    }
    if (choice == 1) {
        Take(tkCross);
        Take(tkJoin);
        std::unique_ptr<TSQLFromSource> source = BuildTableReference();
        source->JoinKind = NewNode<TSQLJoinKindCross>(provider);
        return source;
    }
    std::unique_ptr<TSQLJoinKind> kind;
    if (Decide([this] { return PeekKind() == tkJoin ? 1 : 0; }) == 1) {
        kind = NewNode<TSQLJoinKindInner>(provider);
    } else if (Decide([this] { return PeekKind() == tkInner ? 0 : 1; }) == 0) {
        Take(tkInner);
        kind = NewNode<TSQLJoinKindInner>(provider);
    } else {
        const int side = TakeTokenChoice(SideKinds);
        std::unique_ptr<TSQLJoinKindOuter> outer;
        if (side == 0)
            outer = NewNode<TSQLJoinKindLeft>(provider);
        else if (side == 1)
            outer = NewNode<TSQLJoinKindRight>(provider);
        else
            outer = NewNode<TSQLJoinKindFull>(provider);
        if (Present(tkOuter)) {
            Take(tkOuter);
            outer->OuterWord = true;
        }
        kind = std::move(outer);
    }
    Take(tkJoin);
    std::unique_ptr<TSQLFromSource> operand = BuildTableReference();
    // The nested join is listed first: a join element after the reference belongs to it.
    if (PresentIn(JoinStart)) {
        auto group = NewNode<TSQLFromItem>(provider);
        group->Add(std::move(operand));
        BuildNestedJoinRest(*group);
        operand = std::move(group);
    }
    operand->JoinKind = std::move(kind);
    Take(tkOn);
    operand->OnCondition = BuildLogicalExpression();
    return operand;
}

// ---------------------------------------------------------------- nested-join
// table-reference join-element { join-element }: the join elements after the operand's
// table reference

void SQL92Parser::ExploreNestedJoinRest(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    TznDepthGuard guard(*this, paths);
    ExploreJoinElement(paths);
    Repeat(paths, JoinStart, nullptr, [this](TznWayPointsList& p) { ExploreJoinElement(p); });
}

void SQL92Parser::BuildNestedJoinRest(TSQLFromItem& item) {
    TznDepthGuard guard(*this);
    item.Add(BuildJoinElement());
    // ON follows the nested join's last element: a join element is always one more.
    while (PresentIn(JoinStart)) item.Add(BuildJoinElement());
}
