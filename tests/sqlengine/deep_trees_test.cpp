// Trees as long and as deep as the parser accepts, handled on a thread with a 1 MB stack, as a
// host's worker thread may have. A chain of binary operators nests one node per operator with
// no limit in the text; everything else that nests is held to the parser's nesting limit. Each
// tree is parsed, walked the way the designer walks it after a parse, written by both writers,
// cloned, put through the condition routines and freed, all on the small stack.
#include <gtest/gtest.h>

#include <pthread.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "nesting_cases.h"
#include "sql92_syntax.h"
#include "sqlengine/znConditionAlgebra.h"
#include "sqlengine/znConditions.h"
#include "sqlengine/znFromSources.h"
#include "sqlengine/znNames.h"
#include "sqlengine/znParser.h"
#include "sqlengine/znQBStrings.h"
#include "sqlengine/znSQLError.h"
#include "sqlengine/znStatements.h"

namespace {

// AddressSanitizer and ThreadSanitizer make every frame several times larger (redzones around
// locals, instrumentation): there the same depth needs a larger stack.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t SmallStack = 4 * 1024 * 1024;
#else
constexpr std::size_t SmallStack = 1024 * 1024;
#endif

// Runs the work on a new thread with the small stack; an exception comes back to the caller.
void OnSmallStack(const std::function<void()>& work) {
    struct TRun {
        const std::function<void()>* Work;
        std::exception_ptr Failure;
    } run{&work, nullptr};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, SmallStack), 0);
    pthread_t thread;
    const int made = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            auto* r = static_cast<TRun*>(data);
            try {
                (*r->Work)();
            } catch (...) {
                r->Failure = std::current_exception();
            }
            return nullptr;
        },
        &run);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(made, 0);
    pthread_join(thread, nullptr);
    if (run.Failure) std::rethrow_exception(run.Failure);
}

// A designer proxy stand-in that keeps the statement it took over.
class TKeepingProxy : public TSQLSubSelectStatementProxy {
    TAST_CLASS(TKeepingProxy, TSQLSubSelectStatementProxy)
public:
    TKeepingProxy(TznBaseSyntaxProvider* p, std::unique_ptr<TSQLSubSelectStatement> held,
                  TInternalSubqueriesLoader*)
        : TSQLSubSelectStatementProxy(p), Held(std::move(held)) {}
    std::unique_ptr<TSQLSubSelectStatement> Held;
    std::unique_ptr<TSQLSubSelectStatement> CreateStatement() const override {
        return CloneNode(Held.get());
    }
};

std::string Piped(const TastNode& node) {
    std::string text;
    TSQLBuilderPiped builder(text);
    builder.BeginBuild();
    node.GenerateSQL(builder, builder.MainQueryFormat());
    builder.EndBuild();
    return text;
}

// The walks the designer runs after a parse, and those it runs when it takes a tree over.
void WalkLikeTheDesigner(TSQLSelectStatement& statement) {
    statement.AfterParse();
    TSQLNamedQueryScope named;
    statement.BindNamedQueries(named);
    statement.LoadMetadata(nullptr);
    TSQLSourceScope scope;
    statement.BindReferences(scope);
}

TSQLSubQuerySelectExpression& Block(TSQLSelectStatement& statement) {
    return dynamic_cast<TSQLSubQuerySelectExpression&>(*statement.GetItems(0));
}

// ---- chains ----

struct TChainCase {
    const char* Id;
    const char* Operator;
    bool Columns;  // operands t.a0, t.a1, ...; otherwise string literals
};

constexpr int Operands = 100000;

std::string OperandText(const TChainCase& c, int i) {
    return c.Columns ? "t.a" + std::to_string(i) : "'s" + std::to_string(i) + "'";
}

// Operand i of the chain; now and then a scalar sub-query, for the sub-query walk.
std::unique_ptr<TSQLExpressionItem> MakeOperand(TSQL92TestSyntax& syntax, const TChainCase& c,
                                                int i) {
    if (i % 10000 == 5000)
        return NewNode<TSQLExpressionSelect>(&syntax, syntax.ParseSelectStatement("Select 1"));
    if (!c.Columns)
        return NewNode<TSQLExpressionConstant>(&syntax, TSQLConstantValue(OperandText(c, i)));
    auto column = NewNode<TSQLObjectColumn>(&syntax);
    column->AddInnerPart("t");
    column->AddInnerPart("a" + std::to_string(i));
    return NewNode<TSQLExpressionColumn>(&syntax, std::move(column));
}

std::string ChainText(const TChainCase& c) {
    std::string text = OperandText(c, 0);
    for (int i = 1; i < Operands; ++i)
        text += std::string(" ") + c.Operator + " " +
                (i % 10000 == 5000 ? std::string("(Select 1)") : OperandText(c, i));
    return text;
}

class DeepChains : public testing::TestWithParam<TChainCase> {};

// The chain is made node by node (the parser makes the same shape, see below) as the left
// operand of a comparison in a WHERE.
TEST_P(DeepChains, AreWalkedWrittenClonedAndFreedOnASmallStack) {
    const TChainCase& c = GetParam();
    const std::string text = "Select x From t Where " + ChainText(c) + " > 0";
    OnSmallStack([&] {
        TSQL92TestSyntax syntax;
        std::unique_ptr<TSQLSelectStatement> statement =
            syntax.ParseSelectStatement("Select x From t Where t.a0 > 0");
        auto& comparison = dynamic_cast<TSQLExpressionOperatorBinary&>(*Block(*statement).Where);
        std::unique_ptr<TSQLExpressionItem> chain = MakeOperand(syntax, c, 0);
        for (int i = 1; i < Operands; ++i)
            chain = NewNode<TSQLExpressionOperatorBinary>(&syntax, std::move(chain), c.Operator,
                                                          MakeOperand(syntax, c, i));
        comparison.Operand = std::move(chain);

        WalkLikeTheDesigner(*statement);
        EXPECT_EQ(statement->GetSQL(), text);
        const std::string piped = Piped(*statement);
        EXPECT_NE(piped.find('\n'), std::string::npos);

        std::unique_ptr<TSQLSelectStatement> copy = CloneNode(statement.get());
        EXPECT_EQ(copy->GetSQL(), text);
        EXPECT_EQ(Piped(*copy), piped);

        // The condition routines over the WHERE of the copy.
        TSQLSubQuerySelectExpression& block = Block(*copy);
        TSQLFromSource* t = block.FromClause->GetItem(0);
        EXPECT_EQ(block.Where->ReferencesSource(t), c.Columns);
        std::vector<TSQLFromSource*> bound;
        CollectBoundSources(block.Where.get(), bound);
        EXPECT_EQ(bound.size(), c.Columns ? 1U : 0U);
        EXPECT_TRUE(IsSearchCondition(block.Where.get()));
        auto& copied = dynamic_cast<TSQLExpressionOperatorBinary&>(*block.Where);
        std::unique_ptr<TSQLExpressionItem> left = CloneNode(copied.Operand.get());
        block.Where->StripLeftOperand(*left);
        EXPECT_EQ(copied.Operand, nullptr);
        block.Where->RestoreLeftOperand(*left);
        EXPECT_TRUE(SameSQL(copied.Operand.get(), left.get()));
        block.Where = ResolveBooleanComparisons(NormalizeCondition(std::move(block.Where)));

        copy->ReplaceSubqueries(nullptr, ProxyClassOf<TKeepingProxy>());
        copy->UnbindSource(t);
        EXPECT_FALSE(Block(*copy).Where->ReferencesSource(t));
        EXPECT_EQ(copy->GetSQL(), text);
    });
}

INSTANTIATE_TEST_SUITE_P(EveryOperator, DeepChains,
                         testing::Values(TChainCase{"plus", "+", true},
                                         TChainCase{"minus", "-", true},
                                         TChainCase{"times", "*", true},
                                         TChainCase{"divide", "/", true},
                                         TChainCase{"modulo", "%", true},
                                         TChainCase{"strings", "+", false}),
                         [](const testing::TestParamInfo<TChainCase>& info) {
                             return std::string(info.param.Id);
                         });

// The parser reads such a chain on the small stack too, and its piped text reads back.
TEST(DeepChains, AreParsedOnASmallStack) {
    const TChainCase c{"plus", "+", true};
    const std::string text = "Select x From t Where " + ChainText(c) + " > 0";
    OnSmallStack([&] {
        TSQL92TestSyntax syntax;
        std::unique_ptr<TSQLSelectStatement> statement = syntax.ParseSelectStatement(text);
        EXPECT_EQ(statement->GetSQL(), text);
        EXPECT_EQ(syntax.ParseSelectStatement(Piped(*statement))->GetSQL(), text);
    });
}

// ---- nesting ----

using namespace nestingtest;

// The limit holds alike for every construct: as deep as it allows parses, and is handled
// like any tree on the small stack; one level more is refused with the nesting message.
TEST(DeepNesting, EveryConstructMeetsTheSameLimit) {
    const int limit = TznBaseParser::DefaultMaxNestingDepth;
    const std::string tooDeep =
        FormatQBString(LoadQBString(qbsNestingTooDeep), {std::to_string(limit)});
    for (const TNestingCase& c : NestingCases) {
        SCOPED_TRACE(c.Id);
        OnSmallStack([&] {
            TSQL92TestSyntax syntax;
            std::unique_ptr<TSQLSelectStatement> statement;
            ASSERT_NO_THROW(statement = syntax.ParseSelectStatement(c.Text(limit)));
            WalkLikeTheDesigner(*statement);
            const std::string text = statement->GetSQL();
            // Laid out, the text differs from the one-line text only in its white space.
            auto squeezed = [](std::string t) {
                std::erase_if(t, [](char ch) { return ch == ' ' || ch == '\r' || ch == '\n'; });
                return t;
            };
            EXPECT_EQ(squeezed(Piped(*statement)), squeezed(text));
            std::unique_ptr<TSQLSelectStatement> copy = CloneNode(statement.get());
            copy->ReplaceSubqueries(nullptr, ProxyClassOf<TKeepingProxy>());
            EXPECT_EQ(copy->GetSQL(), text);
            try {
                syntax.ParseSelectStatement(c.Text(limit + 1));
                ADD_FAILURE() << "one level more parsed";
            } catch (const EznSQLError& e) {
                EXPECT_EQ(e.GetFirstLine(), tooDeep);
            }
        });
    }
}

}  // namespace

namespace {

// A chain of joins nested to the right, each operand in brackets, as the writer lays out a
// join whose right side is itself a join: the bracket may hold a table or the next join, so
// reading both at every level once doubled the live paths and gave up after 16 levels.
TEST(DeepNesting, RightNestedJoinChainsReadBackAtAnyDepth) {
    for (const int levels : {17, 40, 120}) {
        SCOPED_TRACE(levels);
        std::string text = "select * from ";
        for (int i = 0; i < levels; ++i) text += "t" + std::to_string(i) + " inner join (";
        text += "t" + std::to_string(levels);
        for (int i = levels - 1; i >= 0; --i)
            text += ") on t" + std::to_string(i) + ".a = t" + std::to_string(i + 1) + ".a";
        OnSmallStack([&] {
            TSQL92TestSyntax syntax;
            std::unique_ptr<TSQLSelectStatement> statement;
            ASSERT_NO_THROW(statement = syntax.ParseSelectStatement(text));
            const std::string written = statement->GetSQL();
            std::unique_ptr<TSQLSelectStatement> again;
            ASSERT_NO_THROW(again = syntax.ParseSelectStatement(written));
            EXPECT_EQ(again->GetSQL(), written);
        });
    }
}

}  // namespace
