// The condition operations the criteria grid relies on: which expressions reference a FROM
// source and what removing a source leaves behind, stripping and restoring a criterion's left
// operand, splitting a condition into subject and criterion, text equality, the normaliser and
// the resolution of comparisons with True/False. The rewrites are also checked by meaning:
// random condition trees are evaluated on every truth assignment of their predicates before
// and after, and the text written afterwards is read back with the grammar's precedence.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "expr_fixtures.h"
#include "sqlengine/znConditionAlgebra.h"
#include "sqlengine/znFromSources.h"
#include "tree_helpers.h"

using namespace exprfx;

namespace {

// ---- builders ----

template <class... A>
std::unique_ptr<TSQLExpressionFunction> Func(std::string_view name, A&&... args) {
    auto f = NewNode<TSQLFunction>(P);
    f->Name = tree::NameOf<TSQLDatabaseObject>(P, name);
    f->Params = NewNode<TSQLFunctionParams>(P);
    (f->Params->AddExpression(Expr(std::forward<A>(args))), ...);
    return NewNode<TSQLExpressionFunction>(P, std::move(f));
}

std::unique_ptr<TSQLCaseFunctionItem> When(Expr when, Expr then) {
    return NewNode<TSQLCaseFunctionItem>(P, std::move(when), std::move(then));
}

std::unique_ptr<TSQLExpressionCaseFunction> Case(
    std::vector<std::unique_ptr<TSQLCaseFunctionItem>> pairs, Expr elseValue = nullptr,
    Expr operand = nullptr) {
    auto c = NewNode<TSQLExpressionCaseFunction>(P);
    for (auto& pair : pairs) c->AddItem(std::move(pair));
    c->ElseExpression = std::move(elseValue);
    c->Operand = std::move(operand);
    return c;
}

template <class... W>
std::vector<std::unique_ptr<TSQLCaseFunctionItem>> Pairs(W... pairs) {
    std::vector<std::unique_ptr<TSQLCaseFunctionItem>> list;
    (list.push_back(std::move(pairs)), ...);
    return list;
}

std::unique_ptr<TSQLExpressionIsNull> IsNull(Expr x) {
    return NewNode<TSQLExpressionIsNull>(P, std::move(x));
}

std::unique_ptr<TSQLExpressionExists> Exists() { return NewNode<TSQLExpressionExists>(P, Probe()); }

// A criterion typed without its left operand, «> 5».
std::unique_ptr<TSQLExpressionOperatorBinary> Crit(std::string op, Expr right) {
    return Bin(nullptr, std::move(op), std::move(right));
}

// Two tables a condition can name, and a binder that resolves the condition's names
// against them as a SELECT block over «From t1, t2» would.
struct TwoTables {
    std::unique_ptr<TSQLFromObject> T1 = tree::Table(P, "t1");
    std::unique_ptr<TSQLFromObject> T2 = tree::Table(P, "t2");

    template <class N>
    std::unique_ptr<N> Bound(std::unique_ptr<N> node) {
        TSQLSourceScope scope{T1.get(), T2.get()};
        node->BindReferences(scope);
        return node;
    }
};

// The one-line text, or "<nil>".
std::string Text(const TSQLExpressionItem* node) { return node ? node->GetSQL() : "<nil>"; }

// ---- ReferencesSource ----

struct ReferenceCase {
    const char* Id;
    std::function<Expr()> Make;
    bool ReferencesT2;
};

TEST(ConditionAlgebra, ReferencesSourcePerClass) {
    TwoTables db;
    const ReferenceCase cases[] = {
        {"column-bound-here", [] { return Expr(Col("t2.b")); }, true},
        {"column-bound-elsewhere", [] { return Expr(Col("t1.a")); }, false},
        {"column-unbound", [] { return Expr(Col("x")); }, false},
        {"constant", [] { return Expr(Int(1)); }, false},
        {"aggregate-star", [] { return Expr(NewNode<TSQLExpressionAggregate>(P, "Count")); },
         false},
        {"aggregate-argument",
         [] { return Expr(NewNode<TSQLExpressionAggregate1Param>(P, "Sum", Col("t2.b"))); }, true},
        {"function-any-argument", [] { return Expr(Func("f", Col("t1.a"), Col("t2.b"))); }, true},
        {"function-no-argument-here", [] { return Expr(Func("f", Col("t1.a"), Int(1))); }, false},
        {"function-without-arguments", [] { return Expr(Func("f")); }, false},
        // Either operand is enough: the sum or comparison means nothing without t2.
        {"arithmetic-either-operand", [] { return Expr(Bin(Col("t1.a"), "+", Col("t2.b"))); },
         true},
        {"comparison-either-operand", [] { return Expr(Bin(Col("t1.a"), "=", Col("t2.b"))); },
         true},
        {"comparison-neither", [] { return Expr(Bin(Col("t1.a"), "=", Int(1))); }, false},
        {"criterion-without-left", [] { return Expr(Crit(">", Col("t2.b"))); }, true},
        {"in-operand", [] { return Expr(InSet(Col("t2.b"), List(Col("t1.a"), Int(1)))); }, true},
        {"in-every-value", [] { return Expr(InSet(Int(1), List(Col("t2.a"), Col("t2.b")))); },
         true},
        {"in-some-values", [] { return Expr(InSet(Int(1), List(Col("t2.a"), Int(1)))); }, false},
        {"in-no-values", [] { return Expr(InSet(Int(1), List())); }, false},
        {"between-high-bound", [] { return Expr(Between(Col("x"), Int(1), Col("t2.b"))); }, true},
        {"between-none", [] { return Expr(Between(Col("t1.a"), Int(1), Int(2))); }, false},
        {"like-pattern", [] { return Expr(Like(Col("x"), Col("t2.p"))); }, true},
        {"like-escape-not-consulted", [] { return Expr(Like(Col("x"), Lit("'a%'"), Col("t2.e"))); },
         false},
        // The WHEN «t2.a = 1» references t2 through one side, so the only pair does.
        {"case-single-pair",
         [] { return Expr(Case(Pairs(When(Bin(Col("t2.a"), "=", Int(1)), Int(1))))); }, true},
        {"case-then-part",
         [] { return Expr(Case(Pairs(When(Cmp("t1.a", "=", "1"), Col("t2.b"))))); }, true},
        {"case-one-pair-of-two",
         [] {
             return Expr(Case(
                 Pairs(When(Cmp("t2.a", "=", "1"), Int(1)), When(Cmp("t1.a", "=", "1"), Int(2)))));
         },
         false},
        {"case-else-not-consulted",
         [] { return Expr(Case(Pairs(When(Cmp("t1.a", "=", "1"), Int(1))), Col("t2.b"))); }, false},
        {"case-without-pairs-asks-operand",
         [] { return Expr(Case(Pairs(), nullptr, Col("t2.b"))); }, true},
        {"case-empty", [] { return Expr(Case(Pairs())); }, false},
        {"not", [] { return Expr(Not(Cmp("t2.b", "=", "1"))); }, true},
        {"brackets", [] { return Expr(Br(Col("t2.b"))); }, true},
        {"brackets-empty", [] { return Expr(NewNode<TSQLExpressionBrackets>(P)); }, false},
        {"is-null", [] { return Expr(IsNull(Col("t2.b"))); }, true},
        {"prefix", [] { return Expr(NewNode<TSQLExpressionOperatorPrefix>(P, Col("t2.b"), "-")); },
         true},
        {"quantified-operand",
         [] {
             auto q = NewNode<TSQLExpressionCompWithSubQuery>(P, Col("t2.b"), ">=");
             q->SubQuery = Probe();
             return Expr(std::move(q));
         },
         true},
        {"exists", [] { return Expr(Exists()); }, false},
        {"and-every-item", [] { return Expr(And(Cmp("t2.a", "=", "1"), Cmp("t2.b", "=", "2"))); },
         true},
        {"and-some-items", [] { return Expr(And(Cmp("t2.a", "=", "1"), Cmp("t1.b", "=", "2"))); },
         false},
        {"and-empty", [] { return Expr(And()); }, false},
        {"or-of-referencing-and",
         [] { return Expr(Or(And(Cmp("t2.a", "=", "1")), Not(Cmp("t2.b", "=", "2")))); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        Expr e = db.Bound(c.Make());
        EXPECT_EQ(e->ReferencesSource(db.T2.get()), c.ReferencesT2);
        EXPECT_FALSE(e->ReferencesSource(nullptr));
    }
}

TEST(ConditionAlgebra, CaseItemReferencesThroughWhenOrThen) {
    TwoTables db;
    auto when = db.Bound(When(Cmp("t2.a", "=", "1"), Int(1)));
    auto then = db.Bound(When(Cmp("t1.a", "=", "1"), Col("t2.b")));
    auto neither = db.Bound(When(Cmp("t1.a", "=", "1"), Int(1)));
    auto empty = NewNode<TSQLCaseFunctionItem>(P);
    EXPECT_TRUE(when->ReferencesSource(db.T2.get()));
    EXPECT_TRUE(then->ReferencesSource(db.T2.get()));
    EXPECT_FALSE(neither->ReferencesSource(db.T2.get()));
    EXPECT_FALSE(empty->ReferencesSource(db.T2.get()));
}

// ---- removing a source ----

struct UnbindCase {
    const char* Id;
    std::function<Expr()> Make;
    const char* After;
};

TEST(ConditionAlgebra, UnbindSourceDropsWhatReferencesTheSource) {
    const UnbindCase cases[] = {
        {"and-loses-item", [] { return Expr(And(Cmp("t1.a", "=", "1"), Cmp("t2.b", "=", "2"))); },
         "t1.a = 1"},
        // A comparison needs both sides, so a join-like item goes too.
        {"and-loses-join-item",
         [] {
             return Expr(And(Cmp("t1.a", "=", "1"), Bin(Col("t1.a"), "=", Col("t2.b")),
                             Cmp("t1.c", "=", "3")));
         },
         "t1.a = 1 And t1.c = 3"},
        // The nested AND keeps a t1 item, so it stays and loses only its own t2 items.
        {"nested-and-kept",
         [] {
             return Expr(Or(Cmp("t1.x", "=", "0"),
                            And(Cmp("t1.a", "=", "1"), Cmp("t2.b", "=", "2")),
                            Cmp("t2.c", "=", "3")));
         },
         "t1.x = 0 Or t1.a = 1"},
        {"nested-and-dropped-whole",
         [] {
             return Expr(
                 Or(Cmp("t1.x", "=", "0"), And(Cmp("t2.a", "=", "1"), Cmp("t2.b", "=", "2"))));
         },
         "t1.x = 0"},
        // A root that is no list stays for its holder; its t2 column keeps its qualifier.
        {"root-comparison-stays", [] { return Expr(Bin(Col("t1.a"), "=", Col("t2.b"))); },
         "t1.a = t2.b"},
        {"in-loses-some-values",
         [] { return Expr(InSet(Int(1), List(Col("t2.a"), Int(5), Col("t1.c")))); },
         "1 In (5, t1.c)"},
        // Emptied, the list would write «1 In ()»: the predicate references t2 as a whole and
        // is left for its holder to drop.
        {"in-keeps-every-value", [] { return Expr(InSet(Int(1), List(Col("t2.a"), Col("t2.b")))); },
         "1 In (t2.a, t2.b)"},
        {"and-keeps-every-item",
         [] { return Expr(And(Cmp("t2.a", "=", "1"), Cmp("t2.b", "=", "2"))); },
         "t2.a = 1 And t2.b = 2"},
        // The CASE stays (one pair does not reference t2); its first WHEN must not turn into
        // an empty condition.
        {"case-when-keeps-its-and",
         [] {
             return Expr(Case(Pairs(When(And(Cmp("t2.a", "=", "1"), Cmp("t2.b", "=", "2")), Int(1)),
                                    When(Cmp("t1.a", "=", "1"), Int(2)))));
         },
         "Case When t2.a = 1 And t2.b = 2 Then 1 When t1.a = 1 Then 2 End"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        TwoTables db;
        Expr e = db.Bound(c.Make());
        e->UnbindSource(db.T2.get());
        EXPECT_EQ(Text(e.get()), c.After);
        // Nothing below still points at the source.
        std::vector<TSQLFromSource*> bound;
        CollectBoundSources(e.get(), bound);
        for (TSQLFromSource* s : bound) EXPECT_NE(s, db.T2.get());
    }
}

TEST(ConditionAlgebra, UnbindSourceNeverLeavesAnEmptyGroupByInASubQuery) {
    // Exists (Select t3.x From t3 Group By <items>), correlated with the outer t2.
    auto existsGroupedBy = [](std::vector<const char*> items) {
        auto block = tree::Block(P, tree::Cols(P, {"t3.x"}), tree::Sources(tree::Table(P, "t3")));
        block->GroupBy = NewNode<TSQLGroupByList>(P);
        for (const char* item : items) block->GroupBy->Add(Col(item));
        return NewNode<TSQLExpressionExists>(
            P, tree::Stmt<TSQLSubSelectStatement>(P, std::move(block)));
    };
    {
        TwoTables db;
        auto e = db.Bound(existsGroupedBy({"t2.a", "t3.x"}));
        e->UnbindSource(db.T2.get());
        EXPECT_EQ(e->GetSQL(), "Exists(Select t3.x From t3 Group By t3.x)");
    }
    {
        TwoTables db;
        auto e = db.Bound(existsGroupedBy({"t2.a", "t2.b"}));
        e->UnbindSource(db.T2.get());
        EXPECT_EQ(e->GetSQL(), "Exists(Select t3.x From t3 Group By t2.a, t2.b)");
    }
}

TEST(ConditionAlgebra, ColumnBoundByFieldListKeepsItsQualifierWhenUnbound) {
    // A one-part column bound through a field list is shown qualified only by its binding;
    // unbound, it must not become a bare name that another source's field list would claim.
    struct Case {
        const char* Id;
        std::function<std::unique_ptr<TSQLFromObject>()> Source;
        const char* Shown;
    };
    const Case cases[] = {
        {"table", [] { return tree::Table(P, "t2"); }, "t2.b"},
        {"aliased", [] { return tree::Table(P, "orders", "o"); }, "o.b"},
        {"schema-table", [] { return tree::Table(P, "dbo.t3"); }, "dbo.t3.b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        auto t1 = tree::Table(P, "t1");
        t1->FieldNames = {"a", "b"};
        auto gone = c.Source();
        gone->FieldNames = {"b"};
        Expr e = Bin(Col("t1.a"), "=", Col("b"));
        TSQLSourceScope scope{t1.get(), gone.get()};
        e->BindReferences(scope);
        EXPECT_EQ(e->GetSQL(), std::string("t1.a = ") + c.Shown);
        e->UnbindSource(gone.get());
        EXPECT_EQ(e->GetSQL(), std::string("t1.a = ") + c.Shown);
        // Bound again where only t1 is left, it stays unbound instead of meaning t1.b.
        TSQLSourceScope rest{t1.get()};
        e->BindReferences(rest);
        EXPECT_EQ(e->GetSQL(), std::string("t1.a = ") + c.Shown);
        auto* right = static_cast<TSQLExpressionColumn*>(
            static_cast<TSQLExpressionOperatorBinary*>(e.get())->RightOperand.get());
        EXPECT_EQ(right->Column->GetBoundSource(), nullptr);
    }
}

// ---- stripping and restoring the left operand ----

TEST(ConditionAlgebra, StripLeftOperandComparesTextIgnoringCase) {
    auto criterion = Bin(Col("X"), ">", Int(1));
    criterion->StripLeftOperand(*Col("y"));
    EXPECT_EQ(criterion->GetSQL(), "X > 1");
    criterion->StripLeftOperand(*Col("x"));
    EXPECT_EQ(criterion->Operand, nullptr);
    EXPECT_EQ(criterion->GetSQL(), " > 1");

    // Case counts inside a string literal.
    auto literal = Bin(Lit("'A'"), "=", Col("y"));
    literal->StripLeftOperand(*Lit("'a'"));
    EXPECT_EQ(literal->GetSQL(), "'A' = y");
}

TEST(ConditionAlgebra, StripLeftOperandReachesOperationsThroughLogicalNodes) {
    auto between = Between(Col("x"), Int(1), Int(2));
    auto in = InSet(Col("X"), List(Int(1)));
    auto negated = Not(Cmp("x", "<", "0"));
    auto other = Cmp("y", "=", "2");
    // An operand deeper inside an operation is not searched.
    auto inside = Bin(Func("f", Col("x")), ">", Int(1));
    auto* betweenNode = between.get();
    auto* inNode = in.get();
    auto* negatedCmp = static_cast<TSQLExpressionOperatorBinary*>(negated->Operand.get());
    auto* otherNode = other.get();
    auto* insideNode = inside.get();
    auto tree = Or(And(Br(std::move(between)), std::move(in)), std::move(negated), std::move(other),
                   std::move(inside));
    tree->StripLeftOperand(*Col("x"));
    EXPECT_EQ(betweenNode->Operand, nullptr);
    EXPECT_EQ(inNode->Operand, nullptr);
    EXPECT_EQ(negatedCmp->Operand, nullptr);
    EXPECT_NE(otherNode->Operand, nullptr);
    EXPECT_NE(insideNode->Operand, nullptr);

    // Nodes that are no operations are left alone.
    auto column = Col("x");
    column->StripLeftOperand(*Col("x"));
    EXPECT_EQ(column->GetSQL(), "x");
}

TEST(ConditionAlgebra, RestoreLeftOperandGivesEachOperationItsOwnCopy) {
    auto x = Col("x");
    auto tree = Or(Crit(">", Int(1)), Crit("<", Int(0)));
    tree->RestoreLeftOperand(*x);
    EXPECT_EQ(tree->GetSQL(), "x > 1 Or x < 0");
    auto* first = static_cast<TSQLExpressionOperatorBinary*>(tree->GetItem(0));
    auto* second = static_cast<TSQLExpressionOperatorBinary*>(tree->GetItem(1));
    EXPECT_NE(first->Operand.get(), x.get());
    EXPECT_NE(first->Operand.get(), second->Operand.get());
    static_cast<TSQLExpressionColumn*>(first->Operand.get())->Column->AddOuterPart("t");
    EXPECT_EQ(tree->GetSQL(), "t.x > 1 Or x < 0");
    EXPECT_EQ(x->GetSQL(), "x");

    // An operation that has its operand keeps it; NOT and brackets pass the call on.
    auto kept = And(Cmp("y", "=", "1"), Not(Br(IsNull(nullptr))), Between(nullptr, Int(1), Int(2)));
    kept->RestoreLeftOperand(*x);
    EXPECT_EQ(kept->GetSQL(), "y = 1 And Not (x Is Null) And x Between 1 And 2");
}

// ---- splitting a condition ----

struct SplitCase {
    const char* Id;
    std::function<Expr()> Make;
    bool SameNode;        // the result is the node that was split
    const char* Result;   // its one-line text
    const char* Subject;  // the subject's text, nullptr for none
};

TEST(ConditionAlgebra, SplitConditionFindsTheSubject) {
    const SplitCase cases[] = {
        {"comparison", [] { return Expr(Cmp("x", ">", "5")); }, true, "x > 5", "x"},
        {"bracketed", [] { return Expr(Br(Cmp("x", ">", "5"))); }, true, "(x > 5)", "x"},
        {"between", [] { return Expr(Between(Col("x"), Int(1), Int(2))); }, true,
         "x Between 1 And 2", "x"},
        {"criterion-without-left", [] { return Expr(IsNull(nullptr)); }, true, " Is Null", nullptr},
        {"boolean-column", [] { return Expr(Col("Active")); }, false, "Active = True", "Active"},
        {"exists", [] { return Expr(Exists()); }, false, "Exists(Select main) = True",
         "Exists(Select main)"},
        {"negated-column", [] { return Expr(Not(Col("Active"))); }, true, "Not Active = True",
         "Active"},
        {"or-takes-first-item", [] { return Expr(Or(Cmp("a", "=", "1"), Cmp("a", "=", "2"))); },
         true, "a = 1 Or a = 2", "a"},
        {"or-first-item-wrapped", [] { return Expr(Or(Col("Active"), Cmp("b", "=", "1"))); }, true,
         "Active = True Or b = 1", "Active"},
        {"empty-or", [] { return Expr(Or()); }, true, "", nullptr},
        {"empty-brackets", [] { return Expr(NewNode<TSQLExpressionBrackets>(P)); }, true, "()",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        Expr node = c.Make();
        TSQLExpressionItem* before = node.get();
        TSQLExpressionItem* subject = reinterpret_cast<TSQLExpressionItem*>(1);
        Expr result = before->SplitCondition(std::move(node), subject);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result.get() == before, c.SameNode);
        EXPECT_EQ(result->GetSQL(), c.Result);
        if (c.Subject) {
            ASSERT_NE(subject, nullptr);
            EXPECT_EQ(subject->GetSQL(), c.Subject);
            // The subject stays in the tree that was returned.
            bool inside = false;
            WalkSubtree(result.get(), [&](TastExtender* n) { inside = inside || n == subject; });
            EXPECT_TRUE(inside);
        } else {
            EXPECT_EQ(subject, nullptr);
        }
    }
}

TEST(ConditionAlgebra, SplitOfNegatedColumnNestsTheComparisonUnderNot) {
    Expr node = Not(Col("Active"));
    TSQLExpressionItem* subject = nullptr;
    TSQLExpressionItem* raw = node.get();
    Expr result = raw->SplitCondition(std::move(node), subject);
    auto* negation = dynamic_cast<TSQLExpressionNot*>(result.get());
    ASSERT_NE(negation, nullptr);
    auto* comparison = dynamic_cast<TSQLExpressionOperatorBinary*>(negation->Operand.get());
    ASSERT_NE(comparison, nullptr);
    EXPECT_EQ(comparison->Operand.get(), subject);
    auto* constant = dynamic_cast<TSQLExpressionConstant*>(comparison->RightOperand.get());
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->Value, TSQLConstantValue(true));
    // Handing over another node is refused.
    Expr other = Col("y");
    EXPECT_THROW(raw->SplitCondition(std::move(other), subject), std::invalid_argument);
}

// What the grid does with a condition it shows in a cell and later rebuilds: split, strip the
// subject, give it back, resolve. A real condition comes out as it went in.
TEST(ConditionAlgebra, SplitStripRestoreResolveGivesTheConditionBack) {
    const std::function<Expr()> conditions[] = {
        [] { return Expr(Cmp("x", ">", "5")); },
        [] { return Expr(Not(Like(Col("name"), Lit("'a%'")))); },
        [] { return Expr(Br(Or(Cmp("x", "=", "1"), Cmp("x", "=", "2")))); },
        [] { return Expr(Exists()); },
        [] { return Expr(Not(Exists())); },
    };
    for (const auto& make : conditions) {
        Expr condition = make();
        const std::string original = condition->GetSQL();
        SCOPED_TRACE(original);
        TSQLExpressionItem* subject = nullptr;
        TSQLExpressionItem* raw = condition.get();
        condition = raw->SplitCondition(std::move(condition), subject);
        ASSERT_NE(subject, nullptr);
        Expr rowExpression = CloneExpression(*subject);
        condition->StripLeftOperand(*rowExpression);
        condition->RestoreLeftOperand(*rowExpression);
        condition = ResolveBooleanComparisons(std::move(condition));
        EXPECT_EQ(Text(condition.get()), original);
    }
}

// ---- IsLogical, SameSQL, CloneExpression ----

TEST(ConditionAlgebra, IsLogicalOnlyForPredicatesThatStandAlone) {
    struct Case {
        const char* Id;
        std::function<Expr()> Make;
        bool Logical;
    };
    const Case cases[] = {
        {"is-null", [] { return Expr(IsNull(Col("x"))); }, true},
        {"in", [] { return Expr(InSet(Col("x"), List(Int(1)))); }, true},
        {"like", [] { return Expr(Like(Col("x"), Lit("'a'"))); }, true},
        {"exists", [] { return Expr(Exists()); }, true},
        {"not", [] { return Expr(Not(Col("x"))); }, true},
        {"and", [] { return Expr(And()); }, true},
        {"or", [] { return Expr(Or(Cmp("x", "=", "1"))); }, true},
        {"comparison", [] { return Expr(Cmp("x", "=", "1")); }, false},
        {"between", [] { return Expr(Between(Col("x"), Int(1), Int(2))); }, false},
        {"brackets-around-condition", [] { return Expr(Br(IsNull(Col("x")))); }, false},
        {"column", [] { return Expr(Col("x")); }, false},
        {"function", [] { return Expr(Func("f")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(c.Make()->IsLogical(), c.Logical);
    }
}

TEST(ConditionAlgebra, SameSQLIgnoresCaseOnlyOutsideQuotedText) {
    struct Case {
        const char* Id;
        std::function<Expr()> A, B;
        bool Same;
    };
    auto quoted = [](const char* name) {
        auto column = NewNode<TSQLObjectColumn>(P);
        column->AddInnerPart(name);
        return Expr(NewNode<TSQLExpressionColumn>(P, std::move(column)));
    };
    auto named = [](const char* name, bool isDelimited) {
        auto column = NewNode<TSQLObjectColumn>(P);
        column->AddInnerPart(name, isDelimited);
        return Expr(NewNode<TSQLExpressionColumn>(P, std::move(column)));
    };
    auto delimited = [=](const char* name) { return named(name, true); };
    auto bare = [=](const char* name) { return named(name, false); };
    const Case cases[] = {
        {"names", [] { return Expr(Cmp("X", "=", "1")); }, [] { return Expr(Cmp("x", "=", "1")); },
         true},
        {"string-literal", [] { return Expr(Cmp("x", "=", "'A'")); },
         [] { return Expr(Cmp("X", "=", "'a'")); }, false},
        {"after-doubled-quote", [] { return Expr(Bin(Lit("'it''s'"), "=", Col("X"))); },
         [] { return Expr(Bin(Lit("'it''s'"), "=", Col("x"))); }, true},
        {"inside-doubled-quote", [] { return Expr(Lit("'IT''S'")); },
         [] { return Expr(Lit("'it''s'")); }, false},
        {"quoted-name", [=] { return quoted("My col"); }, [=] { return quoted("my col"); }, false},
        {"quoted-name-same", [=] { return quoted("My col"); }, [=] { return quoted("My col"); },
         true},
        // A delimited "Title" names another column than title; a delimited "TITLE" does not.
        {"delimited-mixed-case", [=] { return delimited("Title"); }, [=] { return bare("title"); },
         false},
        {"delimited-upper-case", [=] { return delimited("TITLE"); }, [=] { return bare("title"); },
         true},
        {"different", [] { return Expr(Cmp("x", "=", "1")); },
         [] { return Expr(Cmp("x", "=", "2")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        Expr a = c.A(), b = c.B();
        EXPECT_EQ(SameSQL(a.get(), b.get()), c.Same);
        EXPECT_EQ(SameSQL(b.get(), a.get()), c.Same);
    }
    Expr x = Col("x");
    EXPECT_TRUE(SameSQL(nullptr, nullptr));
    EXPECT_FALSE(SameSQL(x.get(), nullptr));
    EXPECT_FALSE(SameSQL(nullptr, x.get()));
}

// Folding keeps every letter inside a literal or a quoted name, up to its undoubled end (or
// the text's end), and the text's length.
TEST(ConditionAlgebra, FoldingUpperCasesOnlyOutsideQuotedRuns) {
    struct Case {
        const char* Text;
        const char* Folded;
        const char* FoldedWithoutProvider;
    };
    const Case cases[] = {
        {"", "", ""},
        {"select a from t", "SELECT A FROM T", "SELECT A FROM T"},
        {"x = 'ab''c' and y", "X = 'ab''c' AND Y", "X = 'ab''c' AND Y"},
        {"x = 'ab''", "X = 'ab''", "X = 'ab''"},
        {"x = ''", "X = ''", "X = ''"},
        {"\"My col\" = a", "\"My col\" = A", "\"MY COL\" = A"},
        {"\"a\"\"b\" c", "\"a\"\"b\" C", "\"A\"\"B\" C"},
        {"\"open name", "\"open name", "\"OPEN NAME"},
        // Without the dialect's quotes, the quote inside the name opens a literal.
        {"'it' || \"q'x\" || 'y'", "'it' || \"q'x\" || 'y'", "'it' || \"Q'x\" || 'Y'"},
        {"\xc3\xa9t\xc3\xa9 e", "\xc3\xa9T\xc3\xa9 E", "\xc3\xa9T\xc3\xa9 E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(FoldSQLForCompare(c.Text, P), c.Folded);
        EXPECT_EQ(FoldSQLForCompare(c.Text, nullptr), c.FoldedWithoutProvider);
    }
}

TEST(ConditionAlgebra, CloneExpressionIsIndependent) {
    auto original = And(Cmp("a", "=", "1"), Not(Cmp("b", "=", "2")));
    Expr copy = CloneExpression(*original);
    EXPECT_EQ(copy->GetSQL(), original->GetSQL());
    static_cast<TSQLExpressionAnd*>(copy.get())->Delete(0);
    EXPECT_EQ(copy->GetSQL(), "Not b = 2");
    EXPECT_EQ(original->GetSQL(), "a = 1 And Not b = 2");
}

// ---- ResolveBooleanComparisons ----

struct RewriteCase {
    const char* Id;
    std::function<Expr()> Make;
    const char* Expected;  // "<nil>" for no condition
};

// «c = True» for a condition c.
Expr IsTrue(Expr c) { return Bin(std::move(c), "=", Bool(true)); }
Expr IsFalse(Expr c) { return Bin(std::move(c), "=", Bool(false)); }

TEST(ConditionAlgebra, ResolveBooleanComparisons) {
    const RewriteCase cases[] = {
        {"true", [] { return IsTrue(Cmp("a", "=", "1")); }, "a = 1"},
        {"false", [] { return IsFalse(Cmp("a", "=", "1")); }, "Not a = 1"},
        {"constant-first", [] { return Expr(Bin(Bool(true), "=", Cmp("a", "=", "1"))); },
         "True = a = 1"},
        {"other-operator", [] { return Expr(Bin(Cmp("a", "=", "1"), "<>", Bool(true))); },
         "a = 1 <> True"},
        {"text-constant", [] { return Expr(Bin(Cmp("a", "=", "1"), "=", Lit("'True'"))); },
         "a = 1 = 'True'"},
        {"inside-brackets-and-and",
         [] { return Expr(And(Br(IsFalse(Cmp("a", "=", "1"))), IsTrue(Cmp("b", "=", "2")))); },
         "(Not a = 1) And b = 2"},
        {"under-not-and-or",
         [] { return Expr(Not(Or(IsTrue(Exists()), IsFalse(IsNull(Col("x")))))); },
         "Not (Exists(Select main) Or Not x Is Null)"},
        {"collection-false", [] { return IsFalse(Or(Cmp("a", "=", "1"), Cmp("b", "=", "2"))); },
         "Not (a = 1 Or b = 2)"},
        {"nested", [] { return IsFalse(IsTrue(IsTrue(Cmp("a", "=", "1")))); }, "Not a = 1"},
        // A bare column is no condition: «Active» alone would not read back.
        {"column-true-stays", [] { return IsTrue(Col("Active")); }, "Active = True"},
        {"column-false-stays", [] { return IsFalse(Col("Active")); }, "Active = False"},
        {"column-under-not", [] { return Expr(Not(IsTrue(Col("Active")))); }, "Not Active = True"},
        {"function-stays", [] { return IsTrue(Func("f", Col("x"))); }, "f(x) = True"},
        {"arithmetic-stays", [] { return IsTrue(Bin(Col("a"), "+", Int(1))); }, "a + 1 = True"},
        {"without-left-operand", [] { return Expr(Crit("=", Bool(true))); }, " = True"},
        {"operands-not-searched", [] { return Expr(Func("f", IsTrue(Cmp("a", "=", "1")))); },
         "f(a = 1 = True)"},
        {"nil", [] { return Expr(); }, "<nil>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(Text(ResolveBooleanComparisons(c.Make()).get()), c.Expected);
    }
    // What does not change is handed back as the same node.
    Expr unchanged = IsTrue(Col("Active"));
    TSQLExpressionItem* raw = unchanged.get();
    EXPECT_EQ(ResolveBooleanComparisons(std::move(unchanged)).get(), raw);
}

// ---- NormalizeCondition ----

TEST(ConditionAlgebra, NormalizeCondition) {
    const RewriteCase cases[] = {
        {"not-and", [] { return Expr(Not(Br(And(Cmp("a", "=", "1"), Cmp("b", "=", "2"))))); },
         "Not a = 1 Or Not b = 2"},
        {"not-or", [] { return Expr(Not(Br(Or(Cmp("a", "=", "1"), Cmp("b", "=", "2"))))); },
         "Not a = 1 And Not b = 2"},
        {"not-not", [] { return Expr(Not(Not(Cmp("x", ">", "1")))); }, "x > 1"},
        {"not-bracketed-not", [] { return Expr(Not(Br(Not(Cmp("a", "=", "1"))))); }, "a = 1"},
        {"brackets-around-operand-stay",
         [] { return Expr(Br(Not(Br(Not(Br(Cmp("a", "=", "1"))))))); }, "(a = 1)"},
        {"triple-not", [] { return Expr(Not(Not(Not(Cmp("a", "=", "1"))))); }, "Not a = 1"},
        {"not-over-value", [] { return Expr(Not(Cmp("a", "=", "1"))); }, "Not a = 1"},
        {"empty-and", [] { return Expr(And()); }, "<nil>"},
        {"and-of-empties", [] { return Expr(And(And(), Or())); }, "<nil>"},
        {"not-over-empty", [] { return Expr(Not(And())); }, "<nil>"},
        {"empty-items-dropped", [] { return Expr(Or(And(), Cmp("a", "=", "1"), Or())); }, "a = 1"},
        {"flatten-same-kind",
         [] { return Expr(And(Cmp("a", "=", "1"), And(Cmp("b", "=", "2"), Cmp("c", "=", "3")))); },
         "a = 1 And b = 2 And c = 3"},
        {"other-kind-kept",
         [] { return Expr(And(Cmp("a", "=", "1"), Or(Cmp("b", "=", "2"), Cmp("c", "=", "3")))); },
         "a = 1 And (b = 2 Or c = 3)"},
        // Brackets keep their group and what is inside it.
        {"bracketed-not-merged",
         [] {
             return Expr(And(Cmp("a", "=", "1"),
                             Br(And(Cmp("b", "=", "2"), Not(Not(Cmp("c", "=", "3")))))));
         },
         "a = 1 And (b = 2 And Not Not c = 3)"},
        {"de-morgan-merged-into-parent",
         [] {
             return Expr(
                 And(Cmp("x", "=", "1"), Not(Br(Or(Cmp("a", "=", "1"), Cmp("b", "=", "2"))))));
         },
         "x = 1 And Not a = 1 And Not b = 2"},
        {"bracketed-root-kept",
         [] { return Expr(Br(And(Cmp("a", "=", "1"), And(Cmp("b", "=", "2"))))); },
         "(a = 1 And b = 2)"},
        {"nil", [] { return Expr(); }, "<nil>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(Text(NormalizeCondition(c.Make()).get()), c.Expected);
        EXPECT_EQ(Text(DoNormalizeCondition(c.Make()).get()), c.Expected);
    }
}

TEST(ConditionAlgebra, NormalizeKeepsNodesAndOrder) {
    Expr plain = Cmp("a", "=", "1");
    TSQLExpressionItem* raw = plain.get();
    EXPECT_EQ(NormalizeCondition(std::move(plain)).get(), raw);

    auto a = Cmp("a", "=", "1");
    auto b = Cmp("b", "=", "2");
    auto c = Cmp("c", "=", "3");
    TSQLExpressionItem* order[] = {a.get(), b.get(), c.get()};
    Expr merged = NormalizeCondition(And(std::move(a), And(std::move(b), std::move(c))));
    auto* list = dynamic_cast<TSQLExpressionAnd*>(merged.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list->GetItem(i), order[i]);

    auto orItem = Or(Cmp("b", "=", "2"), Cmp("c", "=", "3"));
    TSQLExpressionItem* orNode = orItem.get();
    Expr kept = NormalizeCondition(And(Cmp("a", "=", "1"), std::move(orItem)));
    EXPECT_EQ(static_cast<TSQLExpressionAnd*>(kept.get())->GetItem(1), orNode);
}

// ---- meaning ----

// The predicates a test condition is made of: comparisons by their text, Boolean columns by
// their name. A truth assignment gives each a value; bit b of a TTruth is the condition's value
// under assignment b (predicate i true when bit i of b is set), so one pass over a tree
// evaluates it under all 64 assignments.
const std::vector<std::string> kPredicates = {"a = 1", "b = 2", "c = 3", "x = 1", "f", "g"};
using TTruth = std::uint64_t;

TTruth Truth(const std::string& predicate) {
    for (size_t i = 0; i < kPredicates.size(); ++i) {
        if (kPredicates[i] != predicate) continue;
        TTruth truth = 0;
        for (unsigned b = 0; b < 64; ++b)
            if ((b >> i) & 1u) truth |= TTruth(1) << b;
        return truth;
    }
    ADD_FAILURE() << "no predicate " << predicate;
    return 0;
}

// The text of a predicate «column = literal» or of a Boolean column, without the writer.
std::string AtomName(const TSQLExpressionItem* node) {
    if (auto* column = dynamic_cast<const TSQLExpressionColumn*>(node))
        return column->Column->GetName();
    auto* binary = dynamic_cast<const TSQLExpressionOperatorBinary*>(node);
    auto* constant = dynamic_cast<const TSQLExpressionConstant*>(binary->RightOperand.get());
    return AtomName(binary->Operand.get()) + " " + binary->Operator->Text + " " +
           ConstantValueText(constant->Value);
}

const bool* BooleanConstant(const TSQLExpressionItem* node) {
    auto* constant = dynamic_cast<const TSQLExpressionConstant*>(node);
    return constant ? std::get_if<bool>(&constant->Value) : nullptr;
}

// What the tree means; nullopt for no condition (an empty collection, which is left out).
std::optional<TTruth> Evaluate(const TSQLExpressionItem* node) {
    if (!node) return std::nullopt;
    if (auto* b = dynamic_cast<const TSQLExpressionBrackets*>(node))
        return Evaluate(b->Operand.get());
    if (auto* n = dynamic_cast<const TSQLExpressionNot*>(node)) {
        std::optional<TTruth> inner = Evaluate(n->Operand.get());
        if (!inner) return std::nullopt;
        return ~*inner;
    }
    if (auto* list = dynamic_cast<const TSQLExpressionLogicalCollection*>(node)) {
        const bool isAnd = dynamic_cast<const TSQLExpressionAnd*>(node) != nullptr;
        std::optional<TTruth> result;
        for (int i = 0; i < list->GetCount(); ++i) {
            std::optional<TTruth> item = Evaluate(list->GetItem(i));
            if (!item) continue;
            result = result ? (isAnd ? *result & *item : *result | *item) : *item;
        }
        return result;
    }
    if (auto* binary = dynamic_cast<const TSQLExpressionOperatorBinary*>(node)) {
        if (const bool* flag = BooleanConstant(binary->RightOperand.get())) {
            const TSQLExpressionItem* left = binary->Operand.get();
            std::optional<TTruth> value = dynamic_cast<const TSQLExpressionColumn*>(left)
                                              ? std::optional<TTruth>(Truth(AtomName(left)))
                                              : Evaluate(left);
            if (!value) {
                ADD_FAILURE() << "a Boolean compared with no condition";
                return std::nullopt;
            }
            return *flag ? *value : ~*value;
        }
        return Truth(AtomName(node));
    }
    ADD_FAILURE() << "unexpected node " << node->ClassType().Name;
    return std::nullopt;
}

// Reads the one-line text of a condition back with the grammar's precedence (Or, And, Not,
// then a bracketed condition or a predicate) and evaluates it. Strict reading accepts only what
// the dialect's criteria grammar accepts: a predicate «name = value», a Boolean column tested
// with «= True»/«= False», no comparison chained onto a predicate or a bracketed condition.
class TTextReader {
public:
    TTextReader(const std::string& text, bool strict) : Strict(strict) {
        std::string word;
        auto flush = [&] {
            if (!word.empty()) Tokens.push_back(word);
            word.clear();
        };
        for (char c : text) {
            if (c == ' ') {
                flush();
            } else if (c == '(' || c == ')') {
                flush();
                Tokens.emplace_back(1, c);
            } else {
                word.push_back(c);
            }
        }
        flush();
    }

    // nullopt when the text does not read as a condition.
    std::optional<TTruth> Read() {
        if (Tokens.empty()) return std::nullopt;
        std::optional<TTruth> value = Condition();
        if (Pos != Tokens.size()) return std::nullopt;
        return value;
    }

private:
    bool Next(const char* word) const { return Pos < Tokens.size() && Tokens[Pos] == word; }
    std::optional<bool> TruthValueAt(size_t at) const {
        if (at >= Tokens.size()) return std::nullopt;
        if (Tokens[at] == "True") return true;
        if (Tokens[at] == "False") return false;
        return std::nullopt;
    }

    std::optional<TTruth> Condition() {
        std::optional<TTruth> value = Term();
        while (value && Next("Or")) {
            ++Pos;
            std::optional<TTruth> right = Term();
            if (!right) return std::nullopt;
            *value |= *right;
        }
        return value;
    }
    std::optional<TTruth> Term() {
        std::optional<TTruth> value = Factor();
        while (value && Next("And")) {
            ++Pos;
            std::optional<TTruth> right = Factor();
            if (!right) return std::nullopt;
            *value &= *right;
        }
        return value;
    }
    std::optional<TTruth> Factor() {
        if (Next("Not")) {
            ++Pos;
            std::optional<TTruth> inner = Factor();
            if (!inner) return std::nullopt;
            return ~*inner;
        }
        return Primary();
    }
    std::optional<TTruth> Primary() {
        std::optional<TTruth> value;
        if (Next("(")) {
            ++Pos;
            value = Condition();
            if (!value || !Next(")")) return std::nullopt;
            ++Pos;
        } else if (Pos < Tokens.size() && Tokens[Pos] != ")") {
            std::string name = Tokens[Pos++];
            if (Next("=") && Pos + 1 < Tokens.size()) {
                if (auto flag = TruthValueAt(Pos + 1))
                    value = *flag ? Truth(name) : ~Truth(name);
                else
                    value = Truth(name + " = " + Tokens[Pos + 1]);
                Pos += 2;
            } else {
                if (Strict) return std::nullopt;  // a bare value is no condition
                value = Truth(name);
            }
        } else {
            return std::nullopt;
        }
        // «c = True» after a predicate or a bracketed condition.
        while (Next("=") && TruthValueAt(Pos + 1)) {
            if (Strict) return std::nullopt;
            if (!*TruthValueAt(Pos + 1)) value = ~*value;
            Pos += 2;
        }
        return value;
    }

    std::vector<std::string> Tokens;
    size_t Pos = 0;
    bool Strict;
};

// The tree means `expected` under every assignment, and so does its text read back; with
// `strictText`, the text is also one the grammar accepts.
void ExpectMeaning(const TSQLExpressionItem* tree, std::optional<TTruth> expected,
                   bool strictText) {
    const std::string text = Text(tree);
    SCOPED_TRACE(text);
    EXPECT_EQ(Evaluate(tree), expected);
    if (!tree) return;
    EXPECT_EQ(TTextReader(text, false).Read(), expected) << "the text reads otherwise";
    if (strictText) {
        EXPECT_TRUE(TTextReader(text, true).Read()) << "the grammar rejects the text";
    }
}

TEST(ConditionAlgebra, NormalizeKeepsTheMeaningOfNegatedGroups) {
    const TTruth a = Truth("a = 1"), b = Truth("b = 2"), c = Truth("c = 3"), x = Truth("x = 1");

    // x = 1 And Not (a = 1 And b = 2)
    Expr first = NormalizeCondition(
        And(Cmp("x", "=", "1"), Not(Br(And(Cmp("a", "=", "1"), Cmp("b", "=", "2"))))));
    EXPECT_EQ(Text(first.get()), "x = 1 And (Not a = 1 Or Not b = 2)");
    ExpectMeaning(first.get(), x & ~(a & b), true);

    // Not (a = 1 Or b = 2 And c = 3)
    Expr second = NormalizeCondition(
        Not(Br(Or(Cmp("a", "=", "1"), And(Cmp("b", "=", "2"), Cmp("c", "=", "3"))))));
    EXPECT_EQ(Text(second.get()), "Not a = 1 And (Not b = 2 Or Not c = 3)");
    ExpectMeaning(second.get(), ~(a | (b & c)), true);
}

// Deterministic generator of small condition trees: predicates, Boolean columns tested with
// True/False, NOT, brackets, AND and OR (nested unbracketed as the designer builds them), and
// conditions compared with True/False as splitting makes them.
class TTreeMaker {
public:
    explicit TTreeMaker(std::uint64_t seed) : State(seed) {}

    Expr Make(int depth = 0) {
        const int kind = depth >= 4 ? Below(3) : Below(9);
        switch (kind) {
            case 0:
            case 1: {
                static const char* const names[] = {"a", "b", "c", "x"};
                static const char* const values[] = {"1", "2", "3", "1"};
                int i = Below(4);
                return Cmp(names[i], "=", values[i]);
            }
            case 2:
                return Bin(Col(Below(2) ? "f" : "g"), "=", Bool(Below(2) != 0));
            case 3:
                return Not(Make(depth + 1));
            case 4:
                return Br(Make(depth + 1));
            case 5:
            case 6: {
                std::unique_ptr<TSQLExpressionLogicalCollection> list;
                if (kind == 5)
                    list = NewNode<TSQLExpressionAnd>(P);
                else
                    list = NewNode<TSQLExpressionOr>(P);
                for (int i = 2 + Below(2); i > 0; --i) list->Add(Make(depth + 1));
                return list;
            }
            default:
                return Bin(Make(depth + 1), "=", Bool(Below(2) != 0));
        }
    }

private:
    int Below(int n) {
        State = State * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((State >> 33) % std::uint64_t(n));
    }
    std::uint64_t State;
};

TEST(ConditionAlgebra, RewritesKeepTheMeaningOfRandomConditions) {
    TTreeMaker maker(20261214);
    for (int round = 0; round < 3000; ++round) {
        Expr tree = maker.Make();
        SCOPED_TRACE("round " + std::to_string(round) + ": " + tree->GetSQL());
        const std::optional<TTruth> meaning = Evaluate(tree.get());
        // The writer keeps the grouping of the tree it was given.
        ExpectMeaning(tree.get(), meaning, false);
        ExpectMeaning(NormalizeCondition(CloneExpression(*tree)).get(), meaning, false);
        ExpectMeaning(ResolveBooleanComparisons(CloneExpression(*tree)).get(), meaning, true);
        // The designer's order: normalised when loaded, resolved when rebuilt.
        ExpectMeaning(ResolveBooleanComparisons(NormalizeCondition(CloneExpression(*tree))).get(),
                      meaning, true);
        if (HasFailure()) return;
    }
}

}  // namespace
