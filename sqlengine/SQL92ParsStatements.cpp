// Statement rules of the SQL-92 parser: the entry operations for statements and select items,
// sub-queries, query expressions with UNION, EXCEPT and INTERSECT, SELECT blocks, select lists
// and items, ORDER BY and GROUP BY. Each explore function sits beside its builder, which reads
// the same decisions and tokens in the same order.
#include "sqlengine/SQL92Pars.h"

#include "sqlengine/znStatements.h"

using namespace sql92;

namespace {

constexpr TznKindSet UnionOperators{tkUnion, tkExcept, tkIntersect};
constexpr TznKindSet AllWord{tkAll};
constexpr TznKindSet AfterUnionOperator{tkOpenBracket, tkSelect};
constexpr TznKindSet SelectWord{tkSelect};
constexpr TznKindSet OpenBracket{tkOpenBracket};
constexpr TznKindSet Comma{tkComma};
constexpr TznKindSet OrderWord{tkOrder};
constexpr TznKindSet AscOrDesc{tkAsc, tkDesc};
constexpr TznKindSet FromWord{tkFrom};
constexpr TznKindSet WhereWord{tkWhere};
constexpr TznKindSet GroupWord{tkGroup};
constexpr TznKindSet HavingWord{tkHaving};
constexpr TznKindSet DistinctWord{tkDistinct};
constexpr TznKindSet Asterisk{tkAsterisk};
constexpr TznKindSet SelectListStart = ExpressionStart + TznKindSet{tkAsterisk};
constexpr TznKindSet AliasOrAs = AliasStart + TznKindSet{tkAs};
constexpr int UnionOperatorKinds[] = {tkUnion, tkExcept, tkIntersect};
constexpr int OrderKinds[] = {tkAsc, tkDesc};

}  // namespace

std::unique_ptr<TznBaseParser> SQL92Parser::Create(TznBaseScanner* scanner,
                                                   TznBaseSyntaxProvider* syntaxProvider) {
    return std::make_unique<SQL92Parser>(scanner, syntaxProvider);
}

void SQL92Parser::TokenChoice(TznWayPointsList& paths, std::initializer_list<int> kinds) {
    if (paths.IsEmpty()) return;
    const int* kind = kinds.begin();
    const int count = static_cast<int>(kinds.size());
    // As a rule every path has the same next token: one alternative, no copies.
    const int next = NextKind(paths.First());
    const bool same = GetShortcuts() && !AnyNextOtherThan(paths, next);
    if (same) {
        for (int k = 0; k < count; ++k)
            if (kind[k] == next) {
                Mark(paths, k);
                Expect(paths, next);
                return;
            }
        paths.Clear();
        return;
    }
    TznKindSet filters[8];
    for (int k = 0; k < count; ++k) filters[k] = TznKindSet{kind[k]};
    Choice(
        paths, count, [&](int k) { return &filters[k]; },
        [&](int k, TznWayPointsList& working) { Expect(working, kind[k]); });
}

// ---------------------------------------------------------------- select-statement, subquery
// query-expression [ order-by-clause ]

void SQL92Parser::ExploreSelectStatement(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    ExploreQueryExpression(paths);
    Option(paths, OrderWord, nullptr, [this](TznWayPointsList& p) { ExploreOrderByClause(p); });
}

std::unique_ptr<TSQLSelectStatement> SQL92Parser::BuildSelectStatement() {
    auto statement = NewNode<TSQLSelectStatement>(GetSyntaxProvider());
    BuildQueryExpression(*statement);
    if (Present(tkOrder)) statement->OrderBy = BuildOrderByClause();
    return statement;
}

// The caller counts the nesting level of the bracket around a sub-query.
void SQL92Parser::ExploreSubquery(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    ExploreQueryExpression(paths);
    Option(paths, OrderWord, nullptr, [this](TznWayPointsList& p) { ExploreOrderByClause(p); });
}

std::unique_ptr<TSQLSubSelectStatement> SQL92Parser::BuildSubquery() {
    auto statement = NewNode<TSQLSubSelectStatement>(GetSyntaxProvider());
    BuildQueryExpression(*statement);
    if (Present(tkOrder)) statement->OrderBy = BuildOrderByClause();
    return statement;
}

// ---------------------------------------------------------------- query-expression
// query-term { union-operator [ ALL ] query-term }

void SQL92Parser::ExploreQueryExpression(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    ExploreQueryTerm(paths);
    Repeat(paths, UnionOperators, nullptr, [this](TznWayPointsList& p) {
        TokenChoice(p, {tkUnion, tkExcept, tkIntersect});
        Option(p, AllWord, &AfterUnionOperator,
               [this](TznWayPointsList& q) { Expect(q, tkAll); });
        ExploreQueryTerm(p);
    });
}

void SQL92Parser::BuildQueryExpression(TSQLSubQueryExpressions& members) {
    // The first member keeps the operator its constructor gives it.
    members.Add(BuildQueryTerm());
    // Only ORDER, ")" and the end of the text follow a query expression: a union operator is
    // always one more member.
    while (PresentIn(UnionOperators)) {
        TakeTokenChoice(UnionOperatorKinds);  // the operator's text is kept as typed
        std::string operatorText(GetCurrentToken()->Text);
        bool all = false;
        const int allWord = Decide([this] {
            const int next = PeekKind();
            if (next == tkAll) return 1;
            if (AfterUnionOperator.Contains(next)) return 0;
            GiveUp();
        });
        if (allWord == 1) {
            Take(tkAll);
            all = true;
        }
        std::unique_ptr<TSQLSubQueryExpression> member = BuildQueryTerm();
        member->OperatorText = std::move(operatorText);
        member->OperatorAll = all;
        members.Add(std::move(member));
    }
}

// ---------------------------------------------------------------- query-term
// select-block | "(" query-expression ")"

void SQL92Parser::ExploreQueryTerm(TznWayPointsList& paths) {
    Choice(
        paths, 2, [](int k) { return k == 0 ? &SelectWord : &OpenBracket; },
        [this](int k, TznWayPointsList& p) {
            if (k == 0) {
                ExploreQuerySpecification(p);
                return;
            }
            TznDepthGuard guard(*this, p);
            Expect(p, tkOpenBracket);
            ExploreQueryExpression(p);
            Expect(p, tkCloseBracket);
        });
}

std::unique_ptr<TSQLSubQueryExpression> SQL92Parser::BuildQueryTerm() {
    const int term = Decide([this] {
        const int next = PeekKind();
        if (next == tkSelect) return 0;
        if (next == tkOpenBracket) return 1;
        GiveUp();
    });
    if (term == 0) return BuildQuerySpecification();
    TznDepthGuard guard(*this);
    Take(tkOpenBracket);
    auto group = NewNode<TSQLSubQueryExpressions>(GetSyntaxProvider());
    BuildQueryExpression(*group);
    Take(tkCloseBracket);
    return group;
}

// ---------------------------------------------------------------- select-block
// select-clause [ from-clause ] [ WHERE search-condition ] [ group-by-clause ]
// [ HAVING search-condition ]

void SQL92Parser::ExploreQuerySpecification(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    ExploreSelectClause(paths);
    Option(paths, FromWord, nullptr, [this](TznWayPointsList& p) { ExploreFromClause(p); });
    Option(paths, WhereWord, nullptr, [this](TznWayPointsList& p) {
        Expect(p, tkWhere);
        ExploreLogicalExpression(p);
    });
    Option(paths, GroupWord, nullptr, [this](TznWayPointsList& p) { ExploreGroupByClause(p); });
    Option(paths, HavingWord, nullptr, [this](TznWayPointsList& p) {
        Expect(p, tkHaving);
        ExploreLogicalExpression(p);
    });
}

std::unique_ptr<TSQLSubQuerySelectExpression> SQL92Parser::BuildQuerySpecification() {
    auto block = NewNode<TSQLSubQuerySelectExpression>(GetSyntaxProvider());
    BuildSelectClause(*block);
    if (Present(tkFrom)) block->FromClause = BuildFromClause();
    if (Present(tkWhere)) {
        Take(tkWhere);
        block->Where = BuildLogicalExpression();
    }
    if (Present(tkGroup)) block->GroupBy = BuildGroupByClause();
    if (Present(tkHaving)) {
        Take(tkHaving);
        block->Having = BuildLogicalExpression();
    }
    return block;
}

// ---------------------------------------------------------------- select-clause
// SELECT ( nothing | ALL | DISTINCT ) select-list

void SQL92Parser::ExploreSelectClause(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    Expect(paths, tkSelect);
    Choice(
        paths, 3,
        [](int k) -> const TznKindSet* {
            return k == 0 ? nullptr : k == 1 ? &AllWord : &DistinctWord;
        },
        [this](int k, TznWayPointsList& p) {
            if (k == 1) Expect(p, tkAll);
            if (k == 2) Expect(p, tkDistinct);
        });
    ExploreSelectList(paths);
}

void SQL92Parser::BuildSelectClause(TSQLSubQuerySelectExpression& block) {
    TznBaseSyntaxProvider* provider = GetSyntaxProvider();
    Take(tkSelect);
    // No mode word: an empty select list would leave ALL or DISTINCT to what follows it, which
    // never starts with them.
    switch (Decide([this] {
        const int next = PeekKind();
        return next == tkAll ? 1 : next == tkDistinct ? 2 : 0;
    })) {
        case 0:
            block.Mode = NewNode<TSQLSubQuerySelectModeDefault>(provider);
            break;
        case 1:
            Take(tkAll);
            block.Mode = NewNode<TSQLSubQuerySelectModeAll>(provider);
            break;
        default:
            Take(tkDistinct);
            block.Mode = NewNode<TSQLSubQuerySelectModeDistinct>(provider);
            break;
    }
    block.SelectItems = BuildSelectList();
}

// ---------------------------------------------------------------- select-list
// [ select-item { "," select-item } ]

void SQL92Parser::ExploreSelectList(TznWayPointsList& paths) {
    ExploreRemembered(mrSelectList, paths,
                      [this](TznWayPointsList& p) { ExploreSelectListRule(p); });
}

void SQL92Parser::ExploreSelectListRule(TznWayPointsList& paths) {
    Option(paths, SelectListStart, nullptr, [this](TznWayPointsList& p) {
        ExploreSelectItem(p);
        Repeat(p, Comma, nullptr, [this](TznWayPointsList& q) {
            Expect(q, tkComma);
            ExploreSelectItem(q);
        });
    });
}

std::unique_ptr<TSQLSelectItems> SQL92Parser::BuildSelectList() {
    auto items = NewNode<TSQLSelectItems>(GetSyntaxProvider());
    if (PresentIn(SelectListStart)) {
        items->Add(BuildSelectItem());
        // Nothing after a select list is a ",".
        while (Present(tkComma)) {
            Take(tkComma);
            items->Add(BuildSelectItem());
        }
    }
    return items;
}

// ---------------------------------------------------------------- select-item
// "*" | item-alias-name "=" expression | object-name ".*" | expression [ ( AS | nothing ) alias ]

void SQL92Parser::ExploreSelectItem(TznWayPointsList& paths) {
    ExploreRemembered(mrSelectItem, paths,
                      [this](TznWayPointsList& p) { ExploreSelectItemRule(p); });
}

void SQL92Parser::ExploreSelectItemRule(TznWayPointsList& paths) {
    static constexpr TznKindSet Never{};
    // Most items are an expression alone. An alias reads one token, so without an "=" after
    // it that alternative dies there; a name chain with no ".*" after it dies at the token
    // after the chain. Either failure is noted and the alternative left out, which lets the
    // expression run on the paths in place. Neither holds a nesting level.
    bool aliasDies = false, nameDies = false;
    if (Shortcuts && !paths.IsEmpty()) {
        int furthest = -1;
        aliasDies = true;
        for (TznPointIndex path : paths) {
            if (!AliasStart.Contains(NextKind(path))) continue;
            const int next = GetArena().GetTokenIndex(path) + 1;
            if (KindAt(next + 1) == tkEquals) {
                aliasDies = false;
                break;
            }
            if (next + 1 > furthest) furthest = next + 1;
        }
        if (aliasDies) NoteFailedExpect(furthest);
        const int nameFurthest = NameChainFailure(paths, tkDotAsterisk);
        nameDies = nameFurthest >= 0;
        if (nameDies) NoteFailedExpect(nameFurthest);
    }
    Choice(
        paths, 4,
        [aliasDies, nameDies](int k) {
            switch (k) {
                case 0: return &Asterisk;
                case 1: return aliasDies ? &Never : &AliasStart;
                case 2: return nameDies ? &Never : &NameStart;
                default: return &ExpressionStart;
            }
        },
        [this](int k, TznWayPointsList& p) {
            switch (k) {
                case 0:
                    Expect(p, tkAsterisk);
                    break;
                case 1:
                    ExploreAlias(p);
                    Expect(p, tkEquals);
                    ExploreExpression(p);
                    break;
                case 2:
                    ExploreObjectName(p);
                    Expect(p, tkDotAsterisk);
                    break;
                default:
                    ExploreExpression(p);
                    Option(p, AliasOrAs, nullptr,
                           [this](TznWayPointsList& q) { ExploreAsAlias(q); });
                    break;
            }
        });
}

std::unique_ptr<TSQLSelectItem> SQL92Parser::BuildSelectItem() {
    TznBaseSyntaxProvider* provider = GetSyntaxProvider();
    switch (Decide([this] {
        const int next = PeekKind();
        if (next == tkAsterisk) return 0;
        // An alias is one token, so without "=" after it that alternative dies there; a name
        // without ".*" after the whole of it dies there as t.* (the chain reads every dot).
        if (AliasStart.Contains(next) && PeekKind(2) == tkEquals) return 1;
        if (NameStart.Contains(next) && PeekKind(ScanNameChain().After) == tkDotAsterisk)
            return 2;
        if (ExpressionStart.Contains(next)) return 3;
        GiveUp();
    })) {
        case 0:
            Take(tkAsterisk);
            return NewNode<TSQLSelectItemAllColumns>(provider);
        case 1: {
            auto alias = NewNode<TSQLAliasAliasEqualsObject>(provider, BuildAlias());
            Take(tkEquals);
            auto item = NewNode<TSQLSelectItemExpression>(provider);
            item->Expression = BuildExpression();
            item->Alias = std::move(alias);
            return item;
        }
        case 2: {
            auto item = NewNode<TSQLSelectItemAllTableColumns>(provider);
            item->ObjectName = BuildObjectName();
            Take(tkDotAsterisk);
            return item;
        }
        default: {
            auto item = NewNode<TSQLSelectItemExpression>(provider);
            item->Expression = BuildExpression();
            if (PresentIn(AliasOrAs)) item->Alias = BuildAsAlias();
            return item;
        }
    }
}

// ---------------------------------------------------------------- order-by-clause
// ORDER BY order-by-item { "," order-by-item }

void SQL92Parser::ExploreOrderByClause(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    Expect(paths, tkOrder);
    Expect(paths, tkBy);
    ExploreOrderByItem(paths);
    Repeat(paths, Comma, nullptr, [this](TznWayPointsList& p) {
        Expect(p, tkComma);
        ExploreOrderByItem(p);
    });
}

std::unique_ptr<TSQLOrderByClause> SQL92Parser::BuildOrderByClause() {
    auto clause = NewNode<TSQLOrderByClause>(GetSyntaxProvider());
    Take(tkOrder);
    Take(tkBy);
    clause->Add(BuildOrderByItem());
    // Only ")" and the end of the text follow ORDER BY.
    while (Present(tkComma)) {
        Take(tkComma);
        clause->Add(BuildOrderByItem());
    }
    return clause;
}

// expression [ ASC | DESC ]

void SQL92Parser::ExploreOrderByItem(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    ExploreExpression(paths);
    Option(paths, AscOrDesc, nullptr,
           [this](TznWayPointsList& p) { TokenChoice(p, {tkAsc, tkDesc}); });
}

std::unique_ptr<TSQLOrderByItem> SQL92Parser::BuildOrderByItem() {
    auto item = NewNode<TSQLOrderByItem>(GetSyntaxProvider());
    item->Expression = BuildExpression();
    if (PresentIn(AscOrDesc)) item->Descending = TakeTokenChoice(OrderKinds) == 1;
    return item;
}

// ---------------------------------------------------------------- group-by-clause
// GROUP BY expression { "," expression }

void SQL92Parser::ExploreGroupByClause(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    Expect(paths, tkGroup);
    Expect(paths, tkBy);
    ExploreExpression(paths);
    Repeat(paths, Comma, nullptr, [this](TznWayPointsList& p) {
        Expect(p, tkComma);
        ExploreExpression(p);
    });
}

std::unique_ptr<TSQLGroupByList> SQL92Parser::BuildGroupByClause() {
    auto list = NewNode<TSQLGroupByList>(GetSyntaxProvider());
    Take(tkGroup);
    Take(tkBy);
    list->Add(BuildExpression());
    // Nothing after GROUP BY is a ",".
    while (Present(tkComma)) {
        Take(tkComma);
        list->Add(BuildExpression());
    }
    return list;
}
