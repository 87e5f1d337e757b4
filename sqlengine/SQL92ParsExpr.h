// Expression and search-condition rules of the SQL-92 grammar, with the data types of CAST.
// The statement grammar (SQL92Parser) derives from this class and supplies the rules these
// ones call into: sub-queries, function calls and identifiers.
//
// Each rule has an explore half (advances the path list over one instance of the rule,
// marking every decision) and a build half (replays those decisions and tokens in the same
// order and makes the nodes); they sit side by side so one can be checked against the other.
// The lookahead filters decide which paths exist and therefore which path is replayed, so
// every one of them is kept, on the absent and exit branches too.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/SQL92ParsSets.h"
#include "sqlengine/znExploreMemo.h"
#include "sqlengine/znParser.h"

class TSQLSubSelectStatement;
class TSQLFunction;
class TSQLType;
class TSQLTypeBuiltIn;
class TSQLObjectColumn;
class TSQLQualifiedName;
class TSQLExpressionsList;
class TSQLExpressionAggregate1ParamWPrefix;

class SQL92ExpressionRules : public TznBaseParser {
public:
    using TznBaseParser::TznBaseParser;
    ~SQL92ExpressionRules() override;

    // expression and search-condition.
    void ExploreExpression(TznWayPointsList& paths) override;
    std::unique_ptr<TSQLExpressionItem> BuildExpression() override;
    void ExploreLogicalExpression(TznWayPointsList& paths) override;
    std::unique_ptr<TSQLExpressionItem> BuildLogicalExpression() override;

    // The shortcuts of the recogniser patterns (on by default) leave the same paths, in the
    // same order, with the same furthest failed token as the plain patterns; off, every pattern
    // takes its plain form, so that tests can hold the two side by side.
    void SetShortcuts(bool enabled) { Shortcuts = enabled; }
    bool GetShortcuts() const { return Shortcuts; }

    // Every builder of this grammar runs without a replay path too.
    bool CanBuildDirectly() const override { return true; }
    void EndDirectBuild() override;

protected:
    // Supplied by the statement grammar. The identifier rule is the base's ExploreIdentifier;
    // BuildIdentifier replays it, after which the current token holds the name's text.
    virtual void ExploreSubquery(TznWayPointsList& paths) = 0;
    virtual std::unique_ptr<TSQLSubSelectStatement> BuildSubquery() = 0;
    virtual void ExploreFunctionCall(TznWayPointsList& paths) = 0;
    virtual std::unique_ptr<TSQLFunction> BuildFunctionCall() = 0;
    // The name the identifier stands for (a quoted one without its quotes), valid until the
    // next identifier is built.
    virtual std::string_view BuildIdentifier() = 0;

    // ---- predictions of the builders in direct mode ----
    // The lookahead sets are those of exploring; where a rule's filter admits two alternatives,
    // the prediction rules out the earlier ones by what must follow them (a comment at each
    // says why they die), and gives up where it cannot.

    // An option whose present branch is listed first, or a repetition whose exit is sure to die
    // where an item starts: present (1) when the next token is of the kind.
    bool Present(int kind) {
        return Decide([this, kind] { return PeekKind() == kind ? 1 : 0; }) == 1;
    }
    bool PresentIn(const TznKindSet& kinds) {
        return Decide([this, &kinds] { return kinds.Contains(PeekKind()) ? 1 : 0; }) == 1;
    }
    // A single-token choice: reads the alternative, takes its token, and returns the alternative.
    template <std::size_t N>
    int TakeTokenChoice(const int (&kinds)[N]) {
        const int k = Decide([this, &kinds] {
            const int next = PeekKind();
            for (std::size_t i = 0; i < N; ++i)
                if (kinds[i] == next) return static_cast<int>(i);
            GiveUp();
        });
        Take(kinds[static_cast<std::size_t>(k)]);
        return k;
    }
    // The dotted name that starts at the next token, read as far as its dots go: nothing after
    // an object name or a column reference is a ".", so every reading that stops earlier dies.
    struct TNameChain {
        int Dots = 0;   // parts are one more
        int After = 0;  // places ahead of the token that follows the name
        bool Complete = false;  // it ends with a name, not with a "."
    };
    // By reference: its callers read single fields, and a copy read the whole record back
    // from the stores that had just written it field by field, which the processor cannot
    // forward.
    const TNameChain& ScanNameChain() const;
    // In direct mode the dots of the name ahead, one qualifier level each; it gives up where the
    // name ends in a "." or has more than maxDots. Replaying, the path holds the levels: 0.
    int PredictQualifiers(int maxDots) const;
    // Places ahead of the token after the bracket that closes the "(" this many places ahead.
    int AfterClosingBracket(int ahead) const;
    // Whether the "(" this many places ahead opens a run of brackets that a SELECT ends: no
    // query can begin otherwise.
    bool QueryInBrackets(int ahead) const;
    // The current token is a name the text quoted (a delimited identifier, or a string read
    // as an alias): the name keeps that mark, so its spelling is written back exactly.
    bool CurrentNameQuoted() const {
        return GetCurrentToken()->Kind == tkDelimitedIdentifier ||
               GetCurrentToken()->Kind == tkString;
    }
    // Adds the name just read from the current token as the name's new innermost part, with
    // the marks that token gives it (quoted, or a plain identifier).
    void AddCurrentNamePart(TSQLQualifiedName& name, std::string_view text) const;

    // ---- recogniser patterns, open to the statement grammar as well ----

    // When every path stands before a name chain after which an object name followed by an
    // Expect of kind is sure to fail, the token that failure is furthest at; otherwise -1.
    int NameChainFailure(const TznWayPointsList& paths, int kind);

    bool AnyNextOtherThan(const TznWayPointsList& paths, int kind) const {
        for (TznPointIndex path : paths)
            if (NextKind(path) != kind) return true;
        return false;
    }
    bool AnyNextIn(const TznWayPointsList& paths, const TznKindSet& kinds) const {
        for (TznPointIndex path : paths)
            if (kinds.Contains(NextKind(path))) return true;
        return false;
    }

    // Option: the absent branch (filtered when absent is given) is marked 0, the paths whose
    // next token is in present are marked 1 and run the body; present paths come first.
    // Shortcuts: when only one branch can take any path it runs on the list itself; a single
    // path that takes both is held as a point, not a list.
    template <class Body>
    void ExploreOption(TznWayPointsList& paths, const TznKindSet& present, const TznKindSet* absent,
                       Body body) {
        if (paths.IsEmpty()) return;
        if (Shortcuts) {
            if (!AnyNextIn(paths, present)) {
                if (absent != nullptr) KeepIfNextIn(paths, *absent);
                Mark(paths, 0);
                return;
            }
            if (absent != nullptr && !AnyNextIn(paths, *absent)) {
                KeepIfNextIn(paths, present);
                Mark(paths, 1);
                body(paths);
                return;
            }
            if (paths.GetCount() == 1) {
                TznPathArena& arena = GetArena();
                const TznPointIndex absentPoint = NewPointAfter(paths.First(), 0);
                arena.AddRef(absentPoint);
                Mark(paths, 1);
                body(paths);
                paths.Add(absentPoint);
                arena.Release(absentPoint);
                return;
            }
        }
        TznWayPointsList absentPaths = NewList();
        if (absent != nullptr)
            CopyIfNextIn(absentPaths, paths, *absent);
        else
            absentPaths.CopyFrom(paths);
        Mark(absentPaths, 0);
        if (KeepIfNextIn(paths, present)) {
            Mark(paths, 1);
            body(paths);
        }
        paths.AddAll(absentPaths);
    }

    // Repetition: the exit before the first item (filtered when exit is given) is marked 0;
    // each item is marked 1 and every path through it may stop there (forked with 0). Paths
    // that stopped after fewer items come first. Shortcut: paths that cannot take another
    // item only stop, without a copy.
    template <class Item>
    void ExploreRepetition(TznWayPointsList& paths, const TznKindSet& item, const TznKindSet* exit,
                           Item body) {
        if (paths.IsEmpty()) return;
        if (Shortcuts && !AnyNextIn(paths, item)) {
            if (exit != nullptr) KeepIfNextIn(paths, *exit);
            Mark(paths, 0);
            return;
        }
        TznWayPointsList exits = NewList();
        if (exit != nullptr)
            CopyIfNextIn(exits, paths, *exit);
        else
            exits.CopyFrom(paths);
        Mark(exits, 0);
        while (KeepIfNextIn(paths, item)) {
            Mark(paths, 1);
            body(paths);
            if (Shortcuts && !AnyNextIn(paths, item)) {
                // The paths can only stop here: they become the last exits.
                Mark(paths, 0);
                exits.AddAll(paths);
                break;
            }
            // Fork reserves exactly what it adds; growing the exits geometrically here keeps
            // a long list (an IN list of thousands of values) linear.
            const int needed = exits.GetCount() + paths.GetCount();
            if (exits.GetCapacity() < needed) exits.SetCapacity(2 * needed);
            Fork(exits, paths, 0);
        }
        paths.MoveFrom(exits);
    }

    // Choice: alternatives are tried in order on copies of the incoming paths; Take copies
    // the paths that pass an alternative's filter and marks them, Keep appends what got
    // through the alternative's body to the result. Alternative 0's paths come first.
    //
    // A choice may declare the filters of all its alternatives up front (those left out by a
    // bit of disabled are never taken). When only one of them can take any path, that one runs
    // on the incoming list itself, which gives the same paths without a copy; Take must then
    // be called with the declared filters.
    class TznChoice {
    public:
        TznChoice(SQL92ExpressionRules& rules, TznWayPointsList& paths)
            : Rules(rules), Result(paths) {
            CollectNextKinds(paths);
            Split();
        }
        TznChoice(SQL92ExpressionRules& rules, TznWayPointsList& paths,
                  std::span<const TznKindSet> filters, unsigned disabled = 0)
            : Rules(rules), Result(paths), Filters(filters) {
            CollectNextKinds(paths);
            if (rules.Shortcuts && NextKindCount >= 0) {
                int only = -1;
                for (std::size_t k = 0; k < filters.size(); ++k) {
                    if ((disabled >> k) & 1U || !MayPass(filters[k])) continue;
                    if (only != -1) {
                        only = -2;
                        break;
                    }
                    only = static_cast<int>(k);
                }
                if (only == -1) {
                    paths.Clear();  // no alternative takes any path
                    Only = -1;
                    InPlace = true;
                    return;
                }
                if (only >= 0) {
                    Only = only;
                    InPlace = true;
                    return;
                }
            }
            Split();
        }
        // The in-place test is inline; copying is out of line, so a rule pays no call for the
        // alternatives it skips.
        [[gnu::always_inline]] bool Take(int alternative, const TznKindSet& filter) {
            assert(Filters.empty() || filter == Filters[static_cast<std::size_t>(alternative)]);
            if (InPlace) {
                if (alternative != Only) return false;
                // Paths all before one kind all pass the filter Only was chosen by.
                if (NextKindCount != 1) Rules.KeepIfNextIn(Result, filter);
                Rules.Mark(Result, alternative);
                return true;
            }
            return TakeCopy(alternative, filter);
        }
        // The filter minus the kinds in except.
        bool Take(int alternative, const TznKindSet& filter, const TznKindSet& except) {
            assert(Filters.empty() || filter == Filters[static_cast<std::size_t>(alternative)]);
            if (InPlace) {
                if (alternative != Only) return false;
                if (NextKindCount != 1) {
                    Rules.KeepIfNextIn(Result, filter);
                    if (!Rules.DropIfNextIn(Result, except)) return false;
                } else if (except.Contains(NextKinds[0])) {
                    Result.Clear();
                    return false;
                }
                Rules.Mark(Result, alternative);
                return true;
            }
            if (!MayPass(filter) || !Rules.CopyIfNextIn(*Working, *Spare, filter) ||
                !Rules.DropIfNextIn(*Working, except))
                return false;
            Rules.Mark(*Working, alternative);
            return true;
        }
        TznWayPointsList& Paths() { return InPlace ? Result : *Working; }
        void Keep() {
            if (InPlace) return;
            // The first alternative that keeps paths hands its list over whole.
            if (Result.IsEmpty())
                Result.MoveFrom(*Working);
            else
                Result.AddAll(*Working);
        }

    private:
        static constexpr int MaxKinds = 8;
        [[gnu::noinline]] bool TakeCopy(int alternative, const TznKindSet& filter) {
            if (!MayPass(filter) || !Rules.CopyIfNextIn(*Working, *Spare, filter)) return false;
            Rules.Mark(*Working, alternative);
            return true;
        }
        // The paths mostly stand before one and the same token: knowing which kinds come
        // next lets an alternative that no path can pass be skipped without a copy.
        void CollectNextKinds(const TznWayPointsList& paths) {
            for (TznPointIndex path : paths) {
                const int kind = Rules.NextKind(path);
                int i = 0;
                while (i < NextKindCount && NextKinds[i] != kind) ++i;
                if (i == NextKindCount) {
                    if (NextKindCount == MaxKinds) {
                        NextKindCount = -1;  // too many to track: always copy
                        return;
                    }
                    NextKinds[NextKindCount++] = kind;
                }
            }
        }
        void Split() {
            Spare.emplace(Rules.NewList());
            Working.emplace(Rules.NewList());
            Spare->MoveFrom(Result);
        }
        bool MayPass(const TznKindSet& filter) const {
            if (NextKindCount < 0) return true;
            for (int i = 0; i < NextKindCount; ++i)
                if (filter.Contains(NextKinds[i])) return true;
            return false;
        }

        SQL92ExpressionRules& Rules;
        TznWayPointsList& Result;
        std::span<const TznKindSet> Filters;
        std::optional<TznWayPointsList> Spare;
        std::optional<TznWayPointsList> Working;
        int NextKinds[MaxKinds] = {};
        int NextKindCount = 0;
        int Only = -1;
        bool InPlace = false;
    };

    // A single-token choice where alternative k is exactly kinds[k]: each passes when next is
    // its token and takes it.
    template <std::size_t N>
    void ExploreTokenChoice(TznWayPointsList& paths, const int (&kinds)[N]) {
        if (paths.IsEmpty()) return;
        if (Shortcuts) {
            // Paths all before one kind take the one alternative of that kind, if it has one.
            const int next = NextKind(paths.First());
            if (!AnyNextOtherThan(paths, next)) {
                int only = -1;
                for (std::size_t k = 0; k < N && only != -2; ++k)
                    if (kinds[k] == next) only = only == -1 ? static_cast<int>(k) : -2;
                if (only == -1) {
                    paths.Clear();
                    return;
                }
                if (only >= 0) {
                    Mark(paths, only);
                    Expect(paths, next);
                    return;
                }
            }
        }
        TznChoice choice(*this, paths);
        for (std::size_t k = 0; k < N; ++k)
            if (choice.Take(static_cast<int>(k), TznKindSet{kinds[k]})) {
                Expect(choice.Paths(), kinds[k]);
                choice.Keep();
            }
    }

protected:
    // ---- remembered explorations ----
    // Whether a rule gets through from a token and how far its paths reach before dying do
    // not depend on the paths' history, so a rule that left no path from a token need not be
    // explored from there again: a bracket in a condition is read as a condition, as an
    // expression and as a sub-query, and without this each reading would explore all the
    // brackets inside it once more. Only the nesting limit depends on the history; a failure
    // is reused where the nesting is no deeper than where it was seen, so it cannot hide a
    // nesting error. The outcome is the same as exploring again: no paths, and the furthest
    // token raised to where the failed paths got.
    //
    // With the shortcuts on, outcomes are also kept by the kinds of the tokens an exploration
    // looked at (TznExploreMemo), for the whole thread: where the same kinds follow again, the
    // paths are laid down from the record with the same decisions and token indexes.
    enum TMemoRule {
        mrExpression,
        mrSearchCondition,
        mrBracketedSubquery,
        mrBooleanFactor,
        mrSelectItem,
        mrTableReference,
        mrSelectList,
        mrFromList,
        mrCount
    };
    struct TFailure {
        int Depth = -1;     // deepest nesting at which the rule was seen to fail; -1 never
        int Furthest = -1;  // furthest failed token of its exploration; -1 none
        int Examined = -1;  // furthest token its exploration looked at
        int Rise = 0;       // nesting levels its exploration entered
    };
    // What the parser knew before a measured exploration, restored after it.
    struct TMeasure {
        int Examined, Furthest, Peak, Depth;
        long long Steps;
    };
    template <class Explore>
    void ExploreRemembered(TMemoRule rule, TznWayPointsList& paths, Explore explore);
    // A failure at the token, or an outcome kept for the kinds after it, applied to the paths.
    bool Recall(TMemoRule rule, int tokenIndex, TznWayPointsList& paths);
    TMeasure BeginMeasure(int tokenIndex);
    // Restores what the measure saved, raised by what the exploration did, and keeps its
    // outcome: a failure at the token, and (from one start path) the outcome by kinds.
    void EndMeasure(TMemoRule rule, int tokenIndex, const TMeasure& measure, TznPointIndex start,
                    const TznWayPointsList& paths);
    int MemoKey(TMemoRule rule) const { return rule * 2 + (GetOperandRequired() ? 1 : 0); }
    std::vector<TFailure> Failures;  // per rule and token, allocated at the first failure
    // The failure table's memory, handed from one parser to the next on a thread.
    static std::vector<TFailure>& SpareFailures();
    TznExploreMemo* Memo = nullptr;  // this grammar's, taken at the first use

private:
protected:
    bool Shortcuts = true;
    // Set by a primary just before it explores or builds a function call: the call's arguments
    // are one nesting level deeper. The level is entered at the call's "(", so a plain name at
    // the limit (which the call alternative also reads until its missing "(") passes.
    bool NestedCall = false;
    // The last name chain read ahead and the token cursor it was read at: a primary reads the
    // chain to decide, and the column or name it builds reads it again from the same token.
    mutable int ChainCursor = NoChainCursor;
    mutable TNameChain LastChain;
    static constexpr int NoChainCursor = -2;  // the cursor is never below -1

private:
    // ---- search conditions ----
    void ExploreSearchCondition(TznWayPointsList& paths);
    void ExploreSearchConditionRule(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildSearchCondition();
    void ExploreBooleanTerm(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildBooleanTerm();
    void ExploreBooleanFactor(TznWayPointsList& paths);
    void ExploreBooleanFactorRule(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildBooleanFactor();
    void ExploreBooleanPrimary(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildBooleanPrimary();

    // ---- predicates ----
    void ExplorePredicateOperand(TznWayPointsList& paths);
    void ExplorePredicateTail(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildPredicateTail(
        std::unique_ptr<TSQLExpressionItem> left);
    // [ NOT ] before the keyword that follows it; the builder says whether NOT was there.
    void ExploreNotOption(TznWayPointsList& paths, int following);
    bool BuildNotOption();
    void ExploreComparisonOperator(TznWayPointsList& paths);
    void ExploreQuantifiedSubquery(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildQuantifiedSubquery(
        std::unique_ptr<TSQLExpressionItem> left, std::string operatorText);
    // "(" subquery ")" as one bracket level.
    void ExploreBracketedSubquery(TznWayPointsList& paths);
    void ExploreBracketedSubqueryRule(TznWayPointsList& paths);
    std::unique_ptr<TSQLSubSelectStatement> BuildBracketedSubquery();

    // ---- value expressions ----
    void ExploreAdditiveExpression(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildAdditiveExpression();
    void ExploreTerm(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildTerm();
    void ExploreFactor(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildFactor();
    void ExplorePrimary(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildPrimary();
    void ExploreLiteral(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildLiteral();
    void ExploreColumnReference(TznWayPointsList& paths);
    std::unique_ptr<TSQLObjectColumn> BuildColumnReference();
    void ExploreColumnQualifier(TznWayPointsList& paths, int level);
    // Whether every path stands before a chain of at most level names joined by single dots;
    // when so, each path is moved onto the chain's last name.
    bool ChainShorterThanQualifiers(TznWayPointsList& paths, int level);
    // Levels up to qualifiers are present (direct mode; replay reads them).
    void BuildColumnQualifier(TSQLObjectColumn& column, int level, int qualifiers);
    void ExploreColumnPart(TznWayPointsList& paths);
    void BuildColumnPart(TSQLObjectColumn& column);
    void ExploreAggregate(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildAggregate();
    void ExploreAggregateArgument(TznWayPointsList& paths);
    void BuildAggregateArgument(TSQLExpressionAggregate1ParamWPrefix& aggregate);
    void ExploreCaseExpression(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildCaseExpression();
    void ExploreCastExpression(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionItem> BuildCastExpression();
    void ExploreExpressionList(TznWayPointsList& paths);
    std::unique_ptr<TSQLExpressionsList> BuildExpressionList();

    // ---- data types of CAST ----
    void ExploreDataType(TznWayPointsList& paths);
    std::unique_ptr<TSQLType> BuildDataType();
    void ExploreUserTypeName(TznWayPointsList& paths);
    std::unique_ptr<TSQLType> BuildUserTypeName();
    void ExploreBuiltInType(TznWayPointsList& paths);
    void BuildBuiltInType(TSQLTypeBuiltIn& type);
    void ExploreTypeWord(TznWayPointsList& paths);
    void BuildTypeWord(TSQLTypeBuiltIn& type);
    // "(" integer ")" and the optional forms of it.
    void ExploreTypeLength(TznWayPointsList& paths);
    void BuildTypeLength(TSQLTypeBuiltIn& type);
    void ExploreTimeZoneForm(TznWayPointsList& paths, int zoneWord);
    void BuildTimeZoneForm(TSQLTypeBuiltIn& type, const char* word, const char* zoneWord);
    // Takes the integer token and converts it; EznSQLError at the token when it does not fit.
    int TakeTypeInteger();
    // The form of a built-in type in direct mode.
    int PredictTypeForm() const;
};

template <class Explore>
void SQL92ExpressionRules::ExploreRemembered(TMemoRule rule, TznWayPointsList& paths,
                                             Explore explore) {
    if (paths.IsEmpty()) return;
    // Only a list whose paths all stand at one token is looked up and recorded.
    const int tokenIndex = GetArena().GetTokenIndex(paths.First());
    for (TznPointIndex path : paths)
        if (GetArena().GetTokenIndex(path) != tokenIndex) {
            explore(paths);
            return;
        }
    if (Recall(rule, tokenIndex, paths)) return;
    const TMeasure measure = BeginMeasure(tokenIndex);
    // The start point is held so that the outcome can be read back to it.
    const TznPointIndex start = paths.GetCount() == 1 ? paths.First() : znNoPoint;
    if (start != znNoPoint) GetArena().AddRef(start);
    explore(paths);
    EndMeasure(rule, tokenIndex, measure, start, paths);
    if (start != znNoPoint) GetArena().Release(start);
}
