// Tests of the parser framework: the point arena and path lists, Mark, Fork, Expect and the
// lookahead filters, the furthest failed token, replay, the parse error and the nesting guard.
// A toy grammar written with the same choice, option and repetition patterns as a real dialect
// drives the framework end to end:
//
//   query := SELECT items [ FROM identifier ]
//   items := item { "," item }
//   item  := identifier | integer | "(" items ")"
//   names := { identifier } { identifier }        (ambiguous on purpose)
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sqlengine/SQL92Scan.h"
#include "sqlengine/znParser.h"
#include "sqlengine/znQBStrings.h"
#include "sqlengine/znSQLError.h"

namespace {

// A parser for the toy grammar in which each rule has two halves: the Explore method carries a
// list of paths forward over the tokens and marks each choice with a decision number, and the
// matching Build method replays one surviving path, reading those decisions back with NextDecision
// and stepping tokens with NextToken in the same order the Explore method recorded them.
class ToyParser : public TznBaseParser {
public:
    explicit ToyParser(TznBaseScanner* scanner) : TznBaseParser(scanner, nullptr) {}
    using TznBaseParser::UseExploreMemo;

    void ExploreQuery(TznWayPointsList& paths) {
        // On an empty list the copies and filters below would do nothing, so returning early only
        // saves work.
        if (paths.IsEmpty()) return;
        Expect(paths, tkSelect);
        ExploreItems(paths);
        // The copy is taken before the FROM filter, so every path is also explored without FROM; a
        // path that had FROM next dies later at the end-of-text Expect.
        TznWayPointsList absent = NewList();
        absent.CopyFrom(paths);
        Mark(absent, 0);
        if (KeepIfNext(paths, tkFrom)) {
            Mark(paths, 1);
            Expect(paths, tkFrom);
            Expect(paths, tkIdentifier);
        }
        // The paths without FROM are appended after the FROM survivors, so for "select a from t"
        // the survivor with FROM comes first.
        paths.AddAll(absent);
    }
    std::string BuildQuery() {
        // Consumes SELECT. Decision 1 then means FROM and a name follow, and after two NextToken
        // calls the current token is the name: "select a from t" gives "a from t".
        NextToken();
        std::string text = BuildItems();
        if (NextDecision() == 1) {
            NextToken();
            NextToken();
            text += " from " + std::string(GetCurrentToken()->Text);
        }
        return text;
    }

    // Collects in exits one path ending after each item. For "a, b" these are the path after a and
    // the path after "a, b", each ending in a decision 0, while decision 1 marks every comma
    // taken.
    void ExploreItems(TznWayPointsList& paths) {
        if (paths.IsEmpty()) return;
        ExploreItem(paths);
        TznWayPointsList exits = NewList();
        exits.CopyFrom(paths);
        Mark(exits, 0);
        // KeepIfNext narrows paths to those followed by a comma and returns false once none is
        // left. The paths that stopped already have their exit in exits.
        while (KeepIfNext(paths, tkComma)) {
            Mark(paths, 1);
            Expect(paths, tkComma);
            ExploreItem(paths);
            // Each path that got through another item gets a decision-0 exit appended here, while
            // paths itself goes on to look for the next comma.
            Fork(exits, paths, 0);
        }
        // paths is empty once the loop ends, so it ends up holding exactly the exits, shortest
        // first.
        paths.MoveFrom(exits);
    }
    std::string BuildItems() {
        // Replays what ExploreItems marked: decision 1 consumes a comma and another item, and
        // decision 0 stops. For "a, 1" this gives "a" + "," + "1".
        std::string text = BuildItem();
        while (NextDecision() == 1) {
            NextToken();
            text += ',';
            text += BuildItem();
        }
        return text;
    }

    // Tries the three alternatives in order, each on its own copy of the starting paths. Each
    // alternative keeps only the paths whose next token starts it and marks them with its index k.
    // The survivors are gathered in alternative order.
    void ExploreItem(TznWayPointsList& paths) {
        if (paths.IsEmpty()) return;
        static constexpr int Starts[] = {tkIdentifier, tkIntegerNumber, tkOpenBracket};
        TznWayPointsList spare = NewList();
        // The start paths move into spare so that each alternative begins from the same set, and
        // working starts each round as a copy of spare.
        spare.MoveFrom(paths);
        TznWayPointsList survivors = NewList();
        TznWayPointsList working = NewList();
        for (int k = 0; k < 3; ++k) {
            working.CopyFrom(spare);
            if (!KeepIfNext(working, Starts[k])) continue;
            Mark(working, k);
            if (k == 2) {
                // Counts one nesting level for the bracket while the inner items are explored.
                // Beyond the limit it raises an EznSQLError at the bracket, which stops the
                // recursion on input such as Nested(200000).
                TznDepthGuard guard(*this, working);
                Expect(working, tkOpenBracket);
                ExploreItems(working);
                Expect(working, tkCloseBracket);
            } else {
                Expect(working, Starts[k]);
            }
            survivors.AddAll(working);
        }
        paths.MoveFrom(survivors);
    }
    std::string BuildItem() {
        // Decisions 0 and 1 take a single token, an identifier or an integer, so its text is the
        // item.
        if (NextDecision() != 2) {
            NextToken();
            return std::string(GetCurrentToken()->Text);
        }
        // Counts the level again in the build phase, so a limit lowered after exploring still
        // raises here. GuardCountsInBothPhasesAndUnwinds shows the depth back at 0 after such a
        // raise.
        TznDepthGuard guard(*this);
        NextToken();
        std::string text = "(" + BuildItems() + ")";
        // Consumes the closing bracket that ExploreItem expected.
        NextToken();
        return text;
    }

    // Zero or more identifiers, with one decision-0 exit recorded after each count of names taken,
    // zero included.
    void ExploreNameRun(TznWayPointsList& paths) {
        TznWayPointsList exits = NewList();
        exits.CopyFrom(paths);
        Mark(exits, 0);
        while (KeepIfNext(paths, tkIdentifier)) {
            Mark(paths, 1);
            Expect(paths, tkIdentifier);
            Fork(exits, paths, 0);
        }
        paths.MoveFrom(exits);
    }
    // Two runs back to back split "a b" in three ways, so three paths survive: 2|0, 1|1 and 0|2.
    void ExploreNames(TznWayPointsList& paths) {
        ExploreNameRun(paths);
        ExploreNameRun(paths);
    }
    int BuildNameRun() {
        int count = 0;
        // Counts the decision-1 steps up to the decision 0 that ends the run.
        while (NextDecision() == 1) {
            NextToken();
            ++count;
        }
        return count;
    }
    std::string BuildNames() {
        // The first run is read into a local because the operands of + may be evaluated in either
        // order, and the decisions must be read in path order.
        const int first = BuildNameRun();
        return std::to_string(first) + "|" + std::to_string(BuildNameRun());
    }

    // The dialect entry points: the toy builds text, not syntax-tree nodes.
    void ExploreSelectStatement(TznWayPointsList& paths) override { ExploreQuery(paths); }
    // Each Build override raises a logic_error if reached, because the tests call the toy's own
    // text builders.
    std::unique_ptr<TSQLSelectStatement> BuildSelectStatement() override { throw Unused(); }
    // The Explore overrides route every dialect entry point to the matching toy rule or to a
    // single identifier.
    void ExploreObjectName(TznWayPointsList& paths) override { Expect(paths, tkIdentifier); }
    std::unique_ptr<TSQLDatabaseObject> BuildObjectName() override { throw Unused(); }
    void ExploreExpression(TznWayPointsList& paths) override { ExploreItem(paths); }
    std::unique_ptr<TSQLExpressionItem> BuildExpression() override { throw Unused(); }
    void ExploreSelectItem(TznWayPointsList& paths) override { ExploreItem(paths); }
    std::unique_ptr<TSQLSelectItem> BuildSelectItem() override { throw Unused(); }
    void ExploreLogicalExpression(TznWayPointsList& paths) override { ExploreItem(paths); }
    std::unique_ptr<TSQLExpressionItem> BuildLogicalExpression() override { throw Unused(); }
    void ExploreFromObject(TznWayPointsList& paths) override { Expect(paths, tkIdentifier); }
    std::unique_ptr<TSQLFromSource> BuildFromObject() override { throw Unused(); }
    void ExploreIdentifier(TznWayPointsList& paths) override { Expect(paths, tkIdentifier); }

private:
    static std::logic_error Unused() { return std::logic_error("the toy grammar builds text"); }
};

// One parse the way the entry points run it: explore, expect the end, replay the first
// survivor or raise at the furthest token.
std::string ParseQuery(std::string_view text,
                       int maxDepth = TznBaseParser::DefaultMaxNestingDepth) {
    SQL92Scanner scanner;
    scanner.Tokenize(text);
    ToyParser parser(&scanner);
    parser.SetMaxNestingDepth(maxDepth);
    TznWayPointsList paths = parser.NewList();
    // The parse starts from one fresh point standing before the first token (a new point reads
    // token index -1).
    paths.Add(parser.NewPoint());
    parser.ExploreQuery(paths);
    // Paths that stop short of the end die here. For "select a b" none is left, and the furthest
    // failed token, b, goes into the error.
    parser.Expect(paths, tkEndOfText);
    if (paths.IsEmpty())
        throw EznSQLError(LoadQBString(qbsInvalidSelectStatement), parser.GetFurthestToken());
    // SetPath followed by one NextPathPoint puts the replay on the start point, so the first step
    // BuildQuery reads is the first one recorded.
    parser.SetPath(paths.First());
    parser.NextPathPoint();
    return parser.BuildQuery();
}

// A scanner and a parser over a text, with helpers to put paths at given token indices.
struct Fixture {
    // Declared before Parser, so the scanner is built first and destroyed last, and the parser
    // never outlives the tokens it reads.
    SQL92Scanner Scanner;
    std::unique_ptr<ToyParser> Parser;
    explicit Fixture(std::string_view text) {
        Scanner.Tokenize(text);
        Parser = std::make_unique<ToyParser>(&Scanner);
    }
    TznPathArena& Arena() { return Parser->GetArena(); }
    // A path that has consumed the tokens up to the index.
    TznPointIndex PathAt(int tokenIndex) {
        // A fresh point whose index is set directly. At index k its next token is k+1, and -1
        // stands before the first token.
        TznPointIndex point = Parser->NewPoint();
        Arena().SetTokenIndex(point, tokenIndex);
        return point;
    }
};

TEST(ParserPaths, MarkGivesEachPathOneNewPointWhereItStood) {
    Fixture f("a b c d");
    TznWayPointsList paths = f.Parser->NewList();
    const TznPointIndex old[] = {f.PathAt(-1), f.PathAt(0), f.PathAt(2)};
    for (TznPointIndex p : old) paths.Add(p);
    const int live = f.Arena().GetLivePointCount();

    // Each entry is replaced by a new point with state 4 whose prev is the old one. The list's
    // reference moves from the old point to the new one.
    f.Parser->Mark(paths, 4);

    ASSERT_EQ(paths.GetCount(), 3);
    EXPECT_EQ(f.Arena().GetLivePointCount(), live + 3);
    for (int i = 0; i < 3; ++i) {
        const TznPointIndex p = paths.GetAt(i);
        EXPECT_NE(p, old[i]);
        EXPECT_EQ(f.Arena().GetPrev(p), old[i]);
        EXPECT_EQ(f.Arena().GetState(p), 4);
        EXPECT_EQ(f.Arena().GetTokenIndex(p), f.Arena().GetTokenIndex(old[i]));
        EXPECT_EQ(f.Arena().GetRefCount(old[i]), 1);  // now held by the new point only
    }
}

TEST(ParserPaths, ForkAppendsNewPointsAndLeavesTheSourceAlone) {
    Fixture f("a b c d");
    TznWayPointsList source = f.Parser->NewList();
    for (int index : {0, 1, 3}) source.Add(f.PathAt(index));
    const std::vector<TznPointIndex> before(source.begin(), source.end());
    TznWayPointsList destination = f.Parser->NewList();

    // The destination gets the three source paths with state 1, then the same three with state 0.
    // The source entries themselves are not touched.
    f.Parser->Fork(destination, source, 1);
    f.Parser->Fork(destination, source, 0);

    EXPECT_EQ(std::vector<TznPointIndex>(source.begin(), source.end()), before);
    ASSERT_EQ(destination.GetCount(), 6);
    for (int i = 0; i < 6; ++i) {
        const TznPointIndex p = destination.GetAt(i);
        EXPECT_EQ(f.Arena().GetPrev(p), before[static_cast<std::size_t>(i % 3)]);
        EXPECT_EQ(f.Arena().GetState(p), i < 3 ? 1 : 0);
        EXPECT_EQ(f.Arena().GetTokenIndex(p), f.Arena().GetTokenIndex(before[i % 3]));
    }
    // Consuming a token on a forked path leaves its source where it was.
    f.Parser->Expect(destination, tkIdentifier);
    EXPECT_EQ(f.Arena().GetTokenIndex(source.GetAt(0)), 0);
}

TEST(ParserPaths, ExpectKeepsSurvivorsInOrderAndRecordsTheFurthestFailure) {
    // Tokens: 0 a, 1 b, 2 ",", 3 c, 4 ",", 5 d, 6 e, 7 f, 8 EOF
    Fixture f("a b , c , d e f");
    ToyParser& parser = *f.Parser;
    EXPECT_EQ(parser.GetFurthestTokenIndex(), 0);

    // An Expect on an empty list records no failure, and every filter reports false.
    TznWayPointsList empty = parser.NewList();
    parser.Expect(empty, tkComma);
    EXPECT_EQ(parser.GetFurthestTokenIndex(), 0);
    EXPECT_FALSE(parser.KeepIfNext(empty, tkComma));
    EXPECT_FALSE(parser.KeepIfNextIn(empty, {tkComma}));
    EXPECT_FALSE(parser.DropIfNextIn(empty, {tkComma}));

    TznWayPointsList paths = parser.NewList();
    const TznPointIndex atComma1 = f.PathAt(1), failsAt3 = f.PathAt(2), atComma2 = f.PathAt(3),
                        failsAt5 = f.PathAt(4);
    for (TznPointIndex p : {failsAt3, atComma1, failsAt5, atComma2}) paths.Add(p);
    // A path at index k sees token k+1. The paths at 1 and 3 see commas and survive in list order;
    // the paths at 2 and 4 fail on c (3) and d (5), and the furthest failure, 5, is kept.
    parser.Expect(paths, tkComma);
    ASSERT_EQ(paths.GetCount(), 2);
    EXPECT_EQ(paths.GetAt(0), atComma1);
    EXPECT_EQ(paths.GetAt(1), atComma2);
    EXPECT_EQ(parser.GetFurthestTokenIndex(), 5);
    EXPECT_EQ(parser.GetFurthestToken().Text, "d");

    // A path dropped by a filter further on leaves no trace.
    TznWayPointsList late = parser.NewList();
    // Its next token is f at index 7. KeepIfNext drops the path without moving the furthest
    // failure.
    late.Add(f.PathAt(6));
    EXPECT_FALSE(parser.KeepIfNext(late, tkComma));
    EXPECT_EQ(parser.GetFurthestTokenIndex(), 5);
}

TEST(ParserPaths, EndOfTextCanBeExpectedAgainAndAgain) {
    Fixture f("a");
    TznWayPointsList paths = f.Parser->NewList();
    paths.Add(f.PathAt(0));
    // In "a" the end of text is token 1. Each further Expect of tkEndOfText still passes, taking
    // the index from 0 up to 4, and no failure is recorded.
    for (int i = 0; i < 4; ++i) f.Parser->Expect(paths, tkEndOfText);
    ASSERT_EQ(paths.GetCount(), 1);
    EXPECT_EQ(f.Arena().GetTokenIndex(paths.First()), 4);
    EXPECT_EQ(f.Parser->GetFurthestTokenIndex(), 0);
}

TEST(ParserPaths, LookaheadFiltersTestTheNextToken) {
    // Paths stand before: a (identifier), 1 (integer), "(" and EOF.
    Fixture f("a 1 (");
    ToyParser& parser = *f.Parser;
    auto fresh = [&] {
        TznWayPointsList paths = parser.NewList();
        for (int index : {-1, 0, 1, 2}) paths.Add(f.PathAt(index));
        return paths;
    };
    auto nextKinds = [&](const TznWayPointsList& paths) {
        std::vector<int> kinds;
        for (TznPointIndex p : paths) kinds.push_back(parser.NextKind(p));
        return kinds;
    };
    constexpr TznKindSet literals{tkIdentifier, tkIntegerNumber};

    // The paths at -1, 0, 1 and 2 see a, 1, "(" and EOF. The filters keep survivors in their
    // original order.
    TznWayPointsList kept = fresh();
    EXPECT_TRUE(parser.KeepIfNextIn(kept, literals));
    EXPECT_EQ(nextKinds(kept), (std::vector<int>{tkIdentifier, tkIntegerNumber}));

    TznWayPointsList dropped = fresh();
    EXPECT_TRUE(parser.DropIfNextIn(dropped, {tkIdentifier, tkIntegerNumber}));
    EXPECT_EQ(nextKinds(dropped), (std::vector<int>{tkOpenBracket, tkEndOfText}));

    TznWayPointsList single = fresh();
    EXPECT_TRUE(parser.KeepIfNext(single, tkEndOfText));
    EXPECT_EQ(nextKinds(single), (std::vector<int>{tkEndOfText}));

    TznWayPointsList source = fresh(), copied = parser.NewList();
    copied.Add(f.PathAt(0));  // replaced, not kept
    // Fills copied from the matching paths of source: the integer from the path at 0 and the
    // bracket from the path at 1. What copied held before is dropped, and source keeps all four.
    EXPECT_TRUE(parser.CopyIfNextIn(copied, source, TznKindSet{tkOpenBracket, tkIntegerNumber}));
    EXPECT_EQ(nextKinds(copied), (std::vector<int>{tkIntegerNumber, tkOpenBracket}));
    EXPECT_EQ(source.GetCount(), 4);

    EXPECT_TRUE(TznBaseParser::KindInSet(tkComma, {tkDot, tkComma}));
    // An empty set contains nothing, and kinds outside the known range test false.
    EXPECT_FALSE(TznBaseParser::KindInSet(tkComma, {}));
    EXPECT_FALSE(literals.Contains(-1));
    EXPECT_FALSE(literals.Contains(999));
}

TEST(ParserPaths, ListsCountReferencesAndGiveDeadPointsBack) {
    Fixture f("a b");
    TznPathArena& arena = f.Arena();
    const int live = arena.GetLivePointCount();
    {
        TznWayPointsList a = f.Parser->NewList();
        a.Add(f.PathAt(0));
        a.Add(f.PathAt(1));
        // Two marks give each path a chain of three points (start, state 1, state 0), six points
        // in all.
        f.Parser->Mark(a, 1);
        f.Parser->Mark(a, 0);
        {
            TznWayPointsList b = f.Parser->NewList();
            b.CopyFrom(a);
            b.AddAll(a);
            // The first entry is held once by a and twice by b, which copied it and then added it
            // again.
            EXPECT_EQ(arena.GetRefCount(a.First()), 3);
            TznWayPointsList c = f.Parser->NewList();
            // MoveFrom hands over b's references without counting them again, so the count stays 3
            // and b is left empty.
            c.MoveFrom(b);
            EXPECT_TRUE(b.IsEmpty());
            EXPECT_EQ(c.GetCount(), 4);
            EXPECT_EQ(arena.GetRefCount(a.First()), 3);
        }
        EXPECT_EQ(arena.GetRefCount(a.First()), 1);
        EXPECT_EQ(arena.GetLivePointCount(), live + 6);
        // Deleting one path frees its whole private chain; shared points stay.
        a.Delete(0);
        EXPECT_EQ(arena.GetLivePointCount(), live + 3);
    }
    // The released list gave back everything it held.
    EXPECT_EQ(arena.GetLivePointCount(), live);
    EXPECT_EQ(arena.GetOpenListCount(), 0);
}

TEST(ParserPaths, ListEditingKeepsCountsAndChecksIndexes) {
    Fixture f("a");
    TznPathArena& arena = f.Arena();
    TznWayPointsList list = f.Parser->NewList();
    const TznPointIndex p = f.PathAt(0), q = f.PathAt(0), r = f.PathAt(0);
    list.Add(p);
    list.Add(q);
    // The list goes [p, q], then [p, r, q] after the insert; the exchange below makes it [q, r,
    // p].
    list.Insert(1, r);
    EXPECT_EQ(list.IndexOf(r), 1);
    list.Exchange(0, 2);
    EXPECT_EQ(list.First(), q);
    EXPECT_EQ(list.Last(), p);
    // The list becomes [q, p, p]. p is now held twice, and r, no longer held, is freed.
    list.PutAt(1, p);  // r loses its only reference
    EXPECT_EQ(arena.GetRefCount(p), 2);
    EXPECT_EQ(list.IndexOf(r), -1);
    // Removes the first p, at index 1, and returns that index, leaving [q, p].
    EXPECT_EQ(list.Remove(p), 1);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_THROW(list.GetAt(2), std::out_of_range);
    EXPECT_THROW(list.Delete(-1), std::out_of_range);
    // With two entries, index 3 is past the end even for an insert.
    EXPECT_THROW(list.Insert(3, p), std::out_of_range);
    list.Clear();
    EXPECT_THROW(list.First(), std::out_of_range);
    EXPECT_EQ(arena.GetLivePointCount(), 0);
}

TEST(ParserPaths, SetPrevMovesTheTokenIndexAndTheReference) {
    Fixture f("a b c");
    TznPathArena& arena = f.Arena();
    TznWayPointsList holder = f.Parser->NewList();
    const TznPointIndex early = f.PathAt(0), late = f.PathAt(2);
    // The new point takes its token index (0) from early and holds the only reference to early.
    const TznPointIndex point = f.Parser->NewPointAfter(early, 3);
    holder.Add(point);
    EXPECT_EQ(arena.GetTokenIndex(point), 0);
    // Moving prev to late copies late's index (2), takes a reference to late, and frees early,
    // which nothing else holds.
    arena.SetPrev(point, late);
    EXPECT_EQ(arena.GetTokenIndex(point), 2);
    EXPECT_EQ(arena.GetRefCount(late), 1);
    EXPECT_EQ(arena.GetRefCount(early), 0);  // it went back to the free stack
    arena.SetPrev(point, znNoPoint);
    EXPECT_EQ(arena.GetTokenIndex(point), -1);
    // With no prev the index reads -1, and an increment returns the new value, 0.
    EXPECT_EQ(arena.IncTokenIndex(point), 0);
}

TEST(ParserPaths, ReusedPointsStartCleanWhateverTheyHeld) {
    Fixture f("a b");
    TznPathArena& arena = f.Arena();
    TznWayPointsList list = f.Parser->NewList();
    const TznPointIndex first = f.PathAt(1);
    // The arbitrary state and the token index 1 below must not leak into a later reuse.
    arena.SetState(first, 5);
    const TznPointIndex second = f.Parser->NewPointAfter(first, 7);
    list.Add(second);
    list.Clear();  // frees second, then first: first is on top
    EXPECT_EQ(arena.GetFreePointCount(), 2);

    // The free stack hands back the last point freed first. Whatever that point held before, it
    // comes back with no prev and index -1.
    const TznPointIndex again = f.Parser->NewPoint();
    EXPECT_EQ(again, first);
    EXPECT_EQ(arena.GetPrev(again), znNoPoint);
    EXPECT_EQ(arena.GetTokenIndex(again), -1);
    const TznPointIndex third = f.Parser->NewPoint();
    EXPECT_EQ(third, second);
    EXPECT_EQ(arena.GetPrev(third), znNoPoint);  // no longer after first
    EXPECT_EQ(arena.GetTokenIndex(third), -1);
}

// A remembered outcome is laid as one point per recorded path and start; only a path that is
// read back becomes real points, with the recorded decisions and token indexes, and the point
// keeps its identity. The memory is not forgotten while a parser may hold such points.
TEST(ParserPaths, RememberedPathsStandForTheirPointsUntilMadeReal) {
    Fixture f("a b c d e");
    TznExploreMemo memo;
    f.Parser->UseExploreMemo(memo);
    TznExploreMemo::TOutcome outcome;
    outcome.PathCount = 2;
    // Path 0: three points (decision, token relative to the start); path 1: none at all.
    const std::int32_t data[] = {3, 5, 1, 6, 2, 7, 2, 0};
    ASSERT_TRUE(memo.Record(0, std::vector<int>{tkIdentifier}, outcome, data));
    const TznExploreMemo::TOutcome& record = memo.GetRecord(0);

    TznPathArena& arena = f.Arena();
    {
        TznWayPointsList paths = f.Parser->NewList();
        const TznPointIndex s0 = f.PathAt(1), s1 = f.PathAt(1);
        paths.Add(s0);
        paths.Add(s1);
        // Path 0 lays one remembered point after each start, with token index 3 (start 1 plus last
        // offset 2). Path 1 has no points, so each start is its own end; the list is therefore
        // path 0's two ends, then s0 and s1.
        f.Parser->LayRecordedPaths(paths, record, 1);
        ASSERT_EQ(paths.GetCount(), 4);
        EXPECT_EQ(paths.GetAt(2), s0);
        EXPECT_EQ(paths.GetAt(3), s1);
        for (int i = 0; i < 2; ++i) {
            const TznPointIndex p = paths.GetAt(i);
            EXPECT_TRUE(TznBaseParser::IsRememberedState(arena.GetState(p)));
            EXPECT_EQ(arena.GetPrev(p), i == 0 ? s0 : s1);
            EXPECT_EQ(arena.GetTokenIndex(p), 3);
        }
        EXPECT_EQ(arena.GetLivePointCount(), 4);

        const TznPointIndex end = paths.GetAt(0);
        arena.SetTokenIndex(end, 4);  // the path went on after the outcome
        // Two real points are inserted behind the end point, which keeps its identity and its
        // index 4 and takes the last decision, 7. The offsets 1 and 2 turn into indexes 2 and 3,
        // so live points go from 4 to 6.
        f.Parser->MaterializePath(end);
        std::vector<std::pair<int, int>> points;
        for (TznPointIndex p = end; p != s0; p = arena.GetPrev(p))
            points.emplace_back(arena.GetState(p), arena.GetTokenIndex(p));
        EXPECT_EQ(points, (std::vector<std::pair<int, int>>{{7, 4}, {6, 3}, {5, 2}}));
        EXPECT_EQ(arena.GetLivePointCount(), 6);

        // The outcome stays while the parser may still hold remembered points. It goes once the
        // parser is destroyed.
        memo.Clear();  // waits for the parser
        EXPECT_EQ(memo.GetOutcomeCount(), 1U);
        paths.Clear();
        EXPECT_EQ(arena.GetLivePointCount(), 0);
    }
    f.Parser.reset();
    EXPECT_EQ(memo.GetOutcomeCount(), 0U);
}

TEST(ParserPaths, ReleasingAVeryLongPathDoesNotRecurse) {
    Fixture f("a");
    TznWayPointsList paths = f.Parser->NewList();
    paths.Add(f.Parser->NewPoint());
    // A single chain of a million and one points, each holding the one before it.
    for (int i = 0; i < 1000000; ++i) f.Parser->Mark(paths, i & 1);
    EXPECT_EQ(f.Arena().GetLivePointCount(), 1000001);
    // Freeing such a chain goes point by point, so its length does not reach the stack.
    paths.Clear();
    EXPECT_EQ(f.Arena().GetLivePointCount(), 0);
}

TEST(ParserReplay, BuildsFromTheFirstSurvivorAndStartsAtTheStartPoint) {
    EXPECT_EQ(ParseQuery("select a, 1, (b, (c)) from t"), "a,1,(b,(c)) from t");
    EXPECT_EQ(ParseQuery("SELECT x"), "x");

    Fixture f("select a");
    ToyParser& parser = *f.Parser;
    TznWayPointsList paths = parser.NewList();
    const TznPointIndex start = parser.NewPoint();
    paths.Add(start);
    parser.ExploreQuery(paths);
    parser.Expect(paths, tkEndOfText);
    ASSERT_EQ(paths.GetCount(), 1);
    parser.SetPath(paths.First());
    // Setting a path resets the replay: no furthest failure (-1) and no current token until
    // NextToken is called.
    EXPECT_EQ(parser.GetFurthestTokenIndex(), -1);
    EXPECT_EQ(parser.GetCurrentToken(), nullptr);
    EXPECT_EQ(parser.NextPathPoint(), start);
    // Consumes SELECT, as BuildQuery does before it builds the items.
    parser.NextToken();
    EXPECT_EQ(parser.GetTokenCursor(), 0);
    EXPECT_EQ(parser.GetCurrentToken(), &f.Scanner.GetToken(0));
    EXPECT_EQ(parser.BuildItems(), "a");
    EXPECT_EQ(parser.NextDecision(), 0);  // FROM absent
    // The decisions recorded on the path are all used up, so reading further raises.
    EXPECT_THROW(parser.NextPathPoint(), std::out_of_range);
}

TEST(ParserReplay, SurvivorsComeInExplorationOrderAndEachReplaysItsOwnDecisions) {
    Fixture f("a b");
    ToyParser& parser = *f.Parser;
    TznWayPointsList paths = parser.NewList();
    paths.Add(parser.NewPoint());
    parser.ExploreNames(paths);
    parser.Expect(paths, tkEndOfText);
    // The second run's shorter exits come first.
    std::vector<std::string> builds;
    const std::vector<TznPointIndex> survivors(paths.begin(), paths.end());
    for (TznPointIndex survivor : survivors) {
        parser.SetPath(survivor);
        parser.NextPathPoint();
        builds.push_back(parser.BuildNames());
    }
    // Each survivor replays only its own decisions, so the same Build code gives three different
    // splits.
    EXPECT_EQ(builds, (std::vector<std::string>{"2|0", "1|1", "0|2"}));
}

TEST(ParserErrors, MessageNamesTheFurthestTokenWithLineAndColumn) {
    struct Case {
        const char* Id;
        const char* Text;
        const char* Token;
        TznPos Pos;
    };
    // Pos lists the offset (from 0), the column (from 1) and the line. In "second-line" the second
    // line starts at offset 10, so EOF at offset 14 is column 5.
    const Case cases[] = {
        {"cut-short", "SELECT a FROM ", "EOF", {14, 15, 1}},
        {"first-token-fits-nothing", "update t", "update", {0, 1, 1}},
        {"all-died-at-filters", "select ,", "select", {0, 1, 1}},
        {"extra-token", "select a b", "b", {9, 10, 1}},
        {"second-line", "select a,\n  (b", "EOF", {14, 5, 2}},
        {"furthest-of-many", "select (a, (b c)) from t", "c", {14, 15, 1}},
        {"error-token", "select a 12x", "12x", {9, 10, 1}},
        // The paths after the comma die at the item filters, so the furthest failed Expect
        // is the end of text expected after "a".
        {"filters-leave-no-trace", "select a, 12x", ",", {8, 9, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        try {
            ParseQuery(c.Text);
            ADD_FAILURE() << "parsed";
        } catch (const EznSQLError& e) {
            EXPECT_EQ(e.GetTokenText(), c.Token);
            EXPECT_EQ(e.GetTokenPos().Position, c.Pos.Position);
            EXPECT_EQ(e.GetTokenPos().Column, c.Pos.Column);
            EXPECT_EQ(e.GetTokenPos().Line, c.Pos.Line);
            EXPECT_EQ(e.GetFirstLine(), "Invalid SELECT statement.");
        }
    }
    try {
        ParseQuery("SELECT a FROM ");
    } catch (const EznSQLError& e) {
        // Joins the first line and the token's line and column, separated by a carriage return.
        EXPECT_STREQ(e.what(),
                     "Invalid SELECT statement.\r Unexpected token \"EOF\" at line 1, pos 15");
    }
}

// Nested(2) gives "select ((a))".
std::string Nested(int depth) {
    return "select " + std::string(static_cast<std::size_t>(depth), '(') + "a" +
           std::string(static_cast<std::size_t>(depth), ')');
}

TEST(ParserDepth, GuardRaisesAtTheTokenBeyondTheLimit) {
    const int limit = TznBaseParser::DefaultMaxNestingDepth;
    ASSERT_GE(limit, 200);
    // The built text is the limit's brackets on each side of "a": 2 * limit + 1 characters.
    EXPECT_EQ(ParseQuery(Nested(limit)).size(), static_cast<std::size_t>(2 * limit + 1));
    try {
        ParseQuery(Nested(limit + 1));
        ADD_FAILURE() << "parsed";
    } catch (const EznSQLError& e) {
        EXPECT_EQ(e.GetFirstLine(), "Nesting too deep (more than " + std::to_string(limit) +
                                        " levels of brackets or sub-queries)");
        EXPECT_EQ(e.GetTokenText(), "(");
        // "select " takes offsets 0 to 6, so the brackets start at 7, and the bracket at 7 + limit
        // is the one past the limit.
        EXPECT_EQ(e.GetTokenPos().Position, 7 + limit);  // the first bracket too many
        EXPECT_EQ(e.GetTokenPos().Column, 8 + limit);
    }
    // Far deeper than any stack would take without the guard.
    EXPECT_THROW(ParseQuery(Nested(200000)), EznSQLError);
}

TEST(ParserDepth, GuardCountsInBothPhasesAndUnwinds) {
    Fixture f("select ((a), b)");
    ToyParser& parser = *f.Parser;
    TznWayPointsList paths = parser.NewList();
    paths.Add(parser.NewPoint());
    parser.ExploreQuery(paths);
    parser.Expect(paths, tkEndOfText);
    ASSERT_EQ(paths.GetCount(), 1);
    EXPECT_EQ(parser.GetNestingDepth(), 0);

    // A lower limit while building stops at the inner bracket.
    parser.SetMaxNestingDepth(1);
    parser.SetPath(paths.First());
    parser.NextPathPoint();
    parser.NextToken();
    try {
        parser.BuildItems();
        ADD_FAILURE() << "built";
    } catch (const EznSQLError& e) {
        EXPECT_EQ(e.GetTokenPos().Position, 8);
        EXPECT_EQ(e.GetFirstLine(),
                  "Nesting too deep (more than 1 levels of brackets or sub-queries)");
    }
    EXPECT_EQ(parser.GetNestingDepth(), 0);

    // An empty list never raises: the rule would do nothing.
    TznWayPointsList empty = parser.NewList();
    parser.SetMaxNestingDepth(0);
    // The guard counts the level but does not check the limit for a list with no paths.
    TznDepthGuard guard(parser, empty);
    EXPECT_EQ(parser.GetNestingDepth(), 1);
}

TEST(ParserArena, NextParseReusesTheArenaWithoutGrowing) {
    const std::string text = "select a, (b, c, (d, 1, 2)), e from t";
    TznPathArena* arena = nullptr;
    std::size_t capacity = 0;
    int spareLists = 0;
    for (int round = 0; round < 5; ++round) {
        SQL92Scanner scanner;
        scanner.Tokenize(text);
        ToyParser parser(&scanner);
        // Rounds 0 and 1 warm up. From round 2 on, each parser must get the previous parser's
        // arena at the same capacity, with no live points.
        if (round > 1) {
            EXPECT_EQ(&parser.GetArena(), arena);
            EXPECT_EQ(parser.GetArena().GetPointCapacity(), capacity);
            EXPECT_EQ(parser.GetArena().GetLivePointCount(), 0);
        }
        {
            TznWayPointsList paths = parser.NewList();
            paths.Add(parser.NewPoint());
            parser.ExploreQuery(paths);
            parser.Expect(paths, tkEndOfText);
            ASSERT_EQ(paths.GetCount(), 1);
            parser.SetPath(paths.First());
            parser.NextPathPoint();
            EXPECT_EQ(parser.BuildQuery(), "a,(b,c,(d,1,2)),e from t");
        }
        if (round > 1) {
            // The lists a parse leaves behind go back as spares, so their number no longer changes
            // once warm.
            EXPECT_EQ(parser.GetArena().GetSpareListCount(), spareLists);
        }
        arena = &parser.GetArena();
        capacity = arena->GetPointCapacity();
        spareLists = arena->GetSpareListCount();
    }
}

TEST(ParserArena, ParsersAliveAtOnceHaveTheirOwnArenas) {
    Fixture outer("a"), inner("b");
    // Two parsers alive at the same time each get their own arena, so the paths of one are never
    // mixed with those of the other.
    EXPECT_NE(&outer.Arena(), &inner.Arena());
}

}  // namespace
