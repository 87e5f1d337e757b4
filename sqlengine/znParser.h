// The parser framework every dialect's grammar is written on. Parsing runs in two phases over
// the scanner's finished token list. Exploring advances a list of parse paths: all
// alternatives are followed at once, each path records at every decision point which
// alternative it took, and a path dies at the first token that does not fit. Building then
// replays the first path that reached the end of the text, reading its decisions and tokens
// again in order and creating the syntax tree.
//
// Where the lookahead settles every decision, a grammar may also build in one pass without
// exploring: its build operations take each decision from a prediction instead of a replay
// path and give up where one is not settled or a token does not fit. The entry points then
// explore and replay as always, so ambiguous texts and every error stay the explore engine's.
//
// A path is a chain of way points linked backwards; a path list holds the last point of each
// live path, and chains share their beginnings. Points live in an arena owned by the parser
// and refer to each other by index: a point goes back to the arena's free stack as soon as no
// list and no later point refers to it, and the arena (with the memory of its points and list
// buffers) is reused by the next parser, so a parse in the steady state allocates nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "sqlengine/znExploreMemo.h"
#include "sqlengine/znNodePool.h"
#include "sqlengine/znScanner.h"

class TznBaseSyntaxProvider;
class TSQLSelectStatement;
class TSQLDatabaseObject;
class TSQLExpressionItem;
class TSQLSelectItem;
class TSQLFromSource;

using TznPointIndex = std::int32_t;
inline constexpr TznPointIndex znNoPoint = -1;

// A set of token kinds (0..255) for lookahead tests; constexpr, so grammar rules can keep
// their lookahead sets as constants.
class TznKindSet {
public:
    constexpr TznKindSet() = default;
    constexpr TznKindSet(std::initializer_list<int> kinds) {
        for (int kind : kinds) Include(kind);
    }
    constexpr TznKindSet& Include(int kind) {
        if (static_cast<unsigned>(kind) < 256) Bits[kind >> 6] |= std::uint64_t{1} << (kind & 63);
        return *this;
    }
    constexpr bool Contains(int kind) const {
        return static_cast<unsigned>(kind) < 256 && ((Bits[kind >> 6] >> (kind & 63)) & 1) != 0;
    }
    constexpr bool operator==(const TznKindSet& other) const = default;
    constexpr TznKindSet operator+(const TznKindSet& other) const {
        TznKindSet result;
        for (int i = 0; i < 4; ++i) result.Bits[i] = Bits[i] | other.Bits[i];
        return result;
    }

private:
    std::array<std::uint64_t, 4> Bits{};
};

struct TznWayPoint {
    TznPointIndex Prev = znNoPoint;  // previous point of the path; none for a start point
    std::int32_t TokenIndex = -1;    // last token this path has consumed; -1 when none
    std::int32_t State = 0;          // the alternative taken at this decision
    std::int32_t RefCount = 0;       // list entries and later points that refer to it
};

class TznWayPointsList;

// Thrown by a build that runs without exploring when it cannot settle a decision or meets a
// token that does not fit; the entry point then explores. Never leaves the parse entry points.
struct TznDirectBuildGivenUp {};

// Storage of the points and of the path lists' buffers of one parse. Free points are reused
// last in, first out; a point whose last reference goes releases its predecessor in turn, in a
// loop, so a dead path of any length goes back without recursion.
class TznPathArena {
public:
    TznPathArena();
    TznPathArena(const TznPathArena&) = delete;
    TznPathArena& operator=(const TznPathArena&) = delete;

    // A point with no predecessor and token index -1; a reused point keeps its old State,
    // which nothing reads. It has no references until a list or a later point takes one.
    TznPointIndex NewPoint();
    // A point after prev, standing where prev stands, with the given decision.
    TznPointIndex NewPointAfter(TznPointIndex prev, int state);
    void AddRef(TznPointIndex point) { ++Points[static_cast<unsigned>(point)].RefCount; }
    void Release(TznPointIndex point);
    // Points after start with the given (decision, token index) pairs, each referring to the
    // one before; returns the last (start itself when there are none), not yet referred to.
    TznPointIndex NewChain(TznPointIndex start, const std::int32_t* pairs, int count,
                           int tokenBase);

    TznPointIndex GetPrev(TznPointIndex point) const { return At(point).Prev; }
    // A new predecessor also sets the token index to the predecessor's (or -1).
    void SetPrev(TznPointIndex point, TznPointIndex prev);
    int GetState(TznPointIndex point) const { return At(point).State; }
    void SetState(TznPointIndex point, int state) { At(point).State = state; }
    int GetTokenIndex(TznPointIndex point) const { return At(point).TokenIndex; }
    void SetTokenIndex(TznPointIndex point, int index) { At(point).TokenIndex = index; }
    int IncTokenIndex(TznPointIndex point) { return ++At(point).TokenIndex; }
    int GetRefCount(TznPointIndex point) const { return At(point).RefCount; }

    TznWayPointsList NewList();

    // Forgets every point, keeping the memory for the next parse; memory beyond a usual
    // working set is given back so one huge statement does not pin it.
    void Reset();

    int GetLivePointCount() const { return static_cast<int>(Points.size()) - FreeCount; }
    int GetFreePointCount() const { return FreeCount; }
    std::size_t GetPointCapacity() const { return Points.capacity(); }
    int GetOpenListCount() const { return OpenLists; }
    int GetSpareListCount() const { return static_cast<int>(SpareLists.size()); }

private:
    friend class TznWayPointsList;
    friend class TznBaseParser;

    TznWayPoint& At(TznPointIndex point) { return Points[static_cast<unsigned>(point)]; }
    const TznWayPoint& At(TznPointIndex point) const {
        return Points[static_cast<unsigned>(point)];
    }
    // NewPointAfter whose reference to prev is handed over by the caller (a list entry).
    TznPointIndex Advance(TznPointIndex prev, int state);
    // A list's buffer comes from the spare buffers when there is one and goes back there.
    void TakeListStorage(std::vector<TznPointIndex>& storage);
    void ReturnListStorage(std::vector<TznPointIndex>& storage) noexcept;

    std::vector<TznWayPoint> Points;
    TznPointIndex FreeHead = znNoPoint;  // free points are chained through Prev
    int FreeCount = 0;
    std::vector<std::vector<TznPointIndex>> SpareLists;
    int OpenLists = 0;
};

// An ordered list of paths, each given by its last point. Every entry holds a reference to
// its point. A list belongs to the arena it came from and must not outlive its parser; its
// buffer goes back to the arena when it is destroyed.
class TznWayPointsList {
public:
    explicit TznWayPointsList(TznPathArena& arena);
    TznWayPointsList(TznWayPointsList&& other) noexcept;
    TznWayPointsList& operator=(TznWayPointsList&& other) noexcept;
    TznWayPointsList(const TznWayPointsList&) = delete;
    TznWayPointsList& operator=(const TznWayPointsList&) = delete;
    ~TznWayPointsList();

    int GetCount() const { return static_cast<int>(Items.size()); }
    bool IsEmpty() const { return Items.empty(); }
    int GetCapacity() const { return static_cast<int>(Items.capacity()); }
    void SetCapacity(int capacity);

    // Index errors throw std::out_of_range.
    TznPointIndex GetAt(int index) const {
        if (static_cast<unsigned>(index) >= Items.size()) RaiseIndexError(index);
        return Items[static_cast<unsigned>(index)];
    }
    void PutAt(int index, TznPointIndex point);
    TznPointIndex First() const { return GetAt(0); }
    TznPointIndex Last() const { return GetAt(GetCount() - 1); }
    int IndexOf(TznPointIndex point) const;  // -1 when absent

    int Add(TznPointIndex point);
    void Insert(int index, TznPointIndex point);
    void Delete(int index);
    int Remove(TznPointIndex point);  // index it had, or -1
    void Exchange(int index1, int index2);
    void Clear();

    void AddAll(const TznWayPointsList& other);    // appends the other's paths in order
    void CopyFrom(const TznWayPointsList& other);  // becomes a copy of the other
    void MoveFrom(TznWayPointsList& other);        // copy, then the other is emptied

    TznPathArena& GetArena() const { return *Arena; }
    const TznPointIndex* begin() const { return Items.data(); }
    const TznPointIndex* end() const { return Items.data() + Items.size(); }

private:
    friend class TznBaseParser;
    void CheckIndex(int index) const;
    [[noreturn]] static void RaiseIndexError(int index);

    TznPathArena* Arena;
    std::vector<TznPointIndex> Items;
};

// Returns a parser's arena to the per-thread stock of arenas when the parser goes.
struct TznPathArenaRecycler {
    void operator()(TznPathArena* arena) const noexcept;
};

class TznBaseParser {
public:
    static constexpr int DefaultMaxNestingDepth = 256;

    // The scanner has tokenised its text already; neither it nor the provider is owned.
    TznBaseParser(TznBaseScanner* scanner, TznBaseSyntaxProvider* syntaxProvider);
    virtual ~TznBaseParser();
    TznBaseParser(const TznBaseParser&) = delete;
    TznBaseParser& operator=(const TznBaseParser&) = delete;

    // Made and freed for every parse, as its scanner is: served by the node pool.
    static void* operator new(std::size_t size) { return znpool::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept {
        znpool::Release(block, size);
    }

    // A dialect's grammar. An explore operation advances the given paths over one instance of
    // its rule, leaving in the list the paths that got through, in the order its patterns
    // define; a build operation runs after SetPath and one NextPathPoint, replays the same
    // decisions and tokens, and returns the node it built, owned by the caller.
    virtual void ExploreSelectStatement(TznWayPointsList& paths) = 0;
    virtual std::unique_ptr<TSQLSelectStatement> BuildSelectStatement() = 0;
    virtual void ExploreObjectName(TznWayPointsList& paths) = 0;
    virtual std::unique_ptr<TSQLDatabaseObject> BuildObjectName() = 0;
    virtual void ExploreExpression(TznWayPointsList& paths) = 0;
    virtual std::unique_ptr<TSQLExpressionItem> BuildExpression() = 0;
    virtual void ExploreSelectItem(TznWayPointsList& paths) = 0;
    virtual std::unique_ptr<TSQLSelectItem> BuildSelectItem() = 0;
    virtual void ExploreLogicalExpression(TznWayPointsList& paths) = 0;
    virtual std::unique_ptr<TSQLExpressionItem> BuildLogicalExpression() = 0;
    virtual void ExploreFromObject(TznWayPointsList& paths) = 0;
    virtual std::unique_ptr<TSQLFromSource> BuildFromObject() = 0;
    // Only asks whether a text is one identifier; there is no build counterpart.
    virtual void ExploreIdentifier(TznWayPointsList& paths) = 0;

    // --- paths ---
    TznPathArena& GetArena() { return *Arena; }
    TznPointIndex NewPoint() { return Arena->NewPoint(); }
    TznPointIndex NewPointAfter(TznPointIndex prev, int state) {
        return Arena->NewPointAfter(prev, state);
    }
    TznWayPointsList NewList() { return TznWayPointsList(*Arena); }

    // Kind of a token, for exploring: every token exploring looks at is read through it, so
    // that the parser knows how far ahead an exploration has looked (ExaminedIndex).
    int KindAt(int index) const {
        if (index > ExaminedIndex) ExaminedIndex = index;
        return Scanner->GetToken(index).Kind;
    }
    // Kind of the next token of a path: the token after the one its last point consumed.
    int NextKind(TznPointIndex path) const { return KindAt(Arena->GetTokenIndex(path) + 1); }

    // Consumes one token on every path (the path's last point advances) and deletes the paths
    // whose token there has another kind; each deletion raises FurthestTokenIndex to that
    // token's index when it lies further.
    void Expect(TznWayPointsList& paths, int kind);
    // Lookahead filters: delete paths by their next token; the result is whether paths remain.
    // They leave no trace in FurthestTokenIndex.
    // What an Expect failing at the token records, for shortcuts that know a path would fail
    // there without making that path.
    void NoteFailedExpect(int tokenIndex) {
        if (tokenIndex > FurthestTokenIndex) FurthestTokenIndex = tokenIndex;
    }
    bool KeepIfNext(TznWayPointsList& paths, int kind);
    bool KeepIfNextIn(TznWayPointsList& paths, const TznKindSet& kinds);
    bool KeepIfNextIn(TznWayPointsList& paths, std::initializer_list<int> kinds);
    bool DropIfNextIn(TznWayPointsList& paths, const TznKindSet& kinds);
    bool DropIfNextIn(TznWayPointsList& paths, std::initializer_list<int> kinds);
    static bool KindInSet(int kind, std::span<const int> kinds);
    static bool KindInSet(int kind, std::initializer_list<int> kinds) {
        return KindInSet(kind, std::span<const int>(kinds.begin(), kinds.size()));
    }
    // The same result as destination.CopyFrom(source) followed by KeepIfNextIn, without
    // copying the paths that would be dropped.
    bool CopyIfNextIn(TznWayPointsList& destination, const TznWayPointsList& source,
                      const TznKindSet& kinds);

    // Each path records one decision: its last point is replaced by a new point after it.
    void Mark(TznWayPointsList& paths, int state);
    // Appends to destination, for every source path in order, a new point after its last
    // point; the source stays as it was.
    void Fork(TznWayPointsList& destination, const TznWayPointsList& source, int state);

    // ---- remembered outcomes (TznExploreMemo) ----
    // Replaces the paths by the paths of a record, laid after each path in turn: for each
    // recorded path in order, its end after each path of the list. A recorded path of several
    // points is laid as one remembered point that stands for them (its State is negative) and
    // becomes real points only on a path that is replayed or read back (MaterializePath).
    void LayRecordedPaths(TznWayPointsList& paths, const TznExploreMemo::TOutcome& outcome,
                          int tokenBase);
    // Makes the remembered points of the path ending at end real, back to stop (exclusive) or
    // its start point; the points keep their identity.
    void MaterializePath(TznPointIndex end, TznPointIndex stop = znNoPoint);
    static constexpr bool IsRememberedState(int state) { return state < 0; }

    // --- replay ---
    // Makes the chain ending at the point the replay path, start point first, and resets the
    // cursors; FurthestTokenIndex becomes -1. The replay path holds its end point, and through
    // it the whole chain, until the next SetPath or the parser's end.
    void SetPath(TznPointIndex point);
    // The next point of the replay path; std::out_of_range past its end. A point that only a
    // remembered outcome stands for has no index of its own: znNoPoint.
    TznPointIndex NextPathPoint() {
        ++PathCursor;
        if (static_cast<std::size_t>(PathCursor) >= ReplayPoints.size())
            TznWayPointsList::RaiseIndexError(PathCursor);
        return ReplayPoints[static_cast<std::size_t>(PathCursor)];
    }
    // The decision recorded at the next point of the replay path.
    int NextDecision() {
        NextPathPoint();
        return ReplayStates[static_cast<std::size_t>(PathCursor)];
    }
    // Steps to the next token; CurrentToken is then that token.
    void NextToken() {
        ++TokenCursor;
        CurrentToken = &Scanner->GetToken(TokenCursor);
    }

    // --- building without exploring ---
    // Whether the grammar's build operations can run without a replay path (Decide and Take at
    // every decision and terminal). The base cannot.
    virtual bool CanBuildDirectly() const { return false; }
    // On by default; off, the entry points always explore (for tests that compare the two).
    void SetDirectBuild(bool enabled) { DirectBuildEnabled = enabled; }
    bool GetDirectBuild() const { return DirectBuildEnabled && CanBuildDirectly(); }
    // Puts the cursors before the first token and the build operations into direct mode.
    void BeginDirectBuild();
    // Leaves direct mode, after a build or after it gave up; the cursors are reset, so that a
    // replay can follow.
    virtual void EndDirectBuild();
    bool IsBuildingDirectly() const { return Direct; }
    // The decision at this point of a build: the replay path's, or in direct mode the one the
    // prediction gives (it may give up). The prediction is the first alternative, in the order
    // exploring lists paths, that the lookahead does not rule out: when that one gets through,
    // it is the path the replay would have built.
    template <class Predict>
    int Decide(Predict predict) {
        if (Direct) return predict();
        return NextDecision();
    }
    // Takes the next token; in direct mode it must be of the kind.
    void Take(int kind) {
        NextToken();
        if (Direct && CurrentToken->Kind != kind) GiveUp();
    }
    // The kind of the token this many places after the current one (1: the next).
    int PeekKind(int ahead = 1) const { return Scanner->GetToken(TokenCursor + ahead).Kind; }
    [[noreturn]] static void GiveUp() { throw TznDirectBuildGivenUp{}; }
    // Building directly stays this many levels below the nesting limit: the explore engine
    // decides texts nested that deep, whose dead paths may nest deeper than the survivor.
    static constexpr int DirectDepthMargin = 8;

    // --- state ---
    TznBaseScanner* GetScanner() const { return Scanner; }
    TznBaseSyntaxProvider* GetSyntaxProvider() const { return SyntaxProvider; }
    int GetFurthestTokenIndex() const { return FurthestTokenIndex; }
    // The token a failed parse reports: the furthest one at which an Expect failed, or the
    // first token when none did.
    const TznToken& GetFurthestToken() const { return Scanner->GetToken(FurthestTokenIndex); }
    bool GetOperandRequired() const { return OperandRequired; }
    void SetOperandRequired(bool value) { OperandRequired = value; }
    int GetTokenCursor() const { return TokenCursor; }
    TznToken* GetCurrentToken() const { return CurrentToken; }
    int GetPathCursor() const { return PathCursor; }
    const std::vector<TznPointIndex>& GetReplayPath() const { return ReplayPoints; }
    int GetNestingDepth() const { return NestingDepth; }
    int GetMaxNestingDepth() const { return MaxNestingDepth; }
    void SetMaxNestingDepth(int value) { MaxNestingDepth = value; }
    long long GetExploreSteps() const { return ExploreSteps; }
    // Counts exploring work done on the paths' behalf without walking it token by token (an
    // outcome reused from memory); past the ceiling it raises as Expect does.
    void CountExploreSteps(long long steps, const TznWayPointsList& paths) {
        ExploreSteps += steps;
        if (ExploreSteps > ExploreStepLimit) RaiseTooComplex(paths);
    }
    // Exploring may consume at most this many tokens per token of the text, summed over paths.
    // Real statements stay below 2 and nesting at the depth limit below 200; a text whose
    // ambiguity doubles the paths at every bracket passes it after a few dozen brackets.
    static constexpr long long ExploreStepsPerToken = 5000;

protected:
    // What an exploration depends on, for rules that remember outcomes: the furthest token
    // looked at, the deepest nesting reached and the furthest failed token. Each only grows
    // while exploring; a rule measuring its own exploration lowers one and raises it back.
    int GetExaminedIndex() const { return ExaminedIndex; }
    void SetExaminedIndex(int index) { ExaminedIndex = index; }
    int GetPeakNestingDepth() const { return PeakNestingDepth; }
    void SetPeakNestingDepth(int depth) { PeakNestingDepth = depth; }
    void SetFurthestTokenIndex(int index) { FurthestTokenIndex = index; }
    // The memory remembered points refer to; the parser stays one of its users until it goes.
    void UseExploreMemo(TznExploreMemo& memo) {
        if (ExploreMemo == &memo) return;
        if (ExploreMemo) ExploreMemo->Leave();
        ExploreMemo = &memo;
        memo.Enter();
    }
    TznExploreMemo* GetExploreMemo() const { return ExploreMemo; }
    // A shortcut that leaves out an alternative holding a nesting guard still counts the level
    // the guard would have entered (and checked) as reached.
    void NoteNestingLevel() {
        if (NestingDepth + 1 > PeakNestingDepth) PeakNestingDepth = NestingDepth + 1;
    }

private:
    friend class TznDepthGuard;
    template <class Keep>
    bool Filter(TznWayPointsList& paths, Keep keep);
    [[noreturn]] void RaiseNestingTooDeep(const TznToken& token) const;
    [[noreturn]] void RaiseTooComplex(const TznWayPointsList& paths) const;

    TznBaseScanner* Scanner;
    TznBaseSyntaxProvider* SyntaxProvider;
    std::unique_ptr<TznPathArena, TznPathArenaRecycler> Arena;
    // The replay path, start point first, with the decision at each point.
    std::vector<TznPointIndex> ReplayPoints;
    std::vector<int> ReplayStates;
    TznPointIndex ReplayEnd = znNoPoint;  // held while it is the replay path's end
    int FurthestTokenIndex = 0;
    bool OperandRequired = true;
    int TokenCursor = -1;
    TznToken* CurrentToken = nullptr;
    int PathCursor = -1;
    int NestingDepth = 0;
    int PeakNestingDepth = 0;
    int MaxNestingDepth = DefaultMaxNestingDepth;
    mutable int ExaminedIndex = -1;
    TznExploreMemo* ExploreMemo = nullptr;
    bool Direct = false;
    bool DirectBuildEnabled = true;
    // Work done exploring, in tokens consumed summed over paths, and its ceiling. Ambiguities
    // that only the end of a text resolves (brackets that may open a join group or a derived
    // table) can double the live paths at every level; the ceiling turns such a text into a
    // parse error instead of a parse that never ends.
    long long ExploreSteps = 0;
    long long ExploreStepLimit = 0;
};

// Class reference of a parser: the syntax provider names one and the entry points create it.
using TznParserClass = std::unique_ptr<TznBaseParser> (*)(TznBaseScanner*, TznBaseSyntaxProvider*);

// Counts one level of nesting (a bracket, a sub-query) for as long as it lives. Recursive
// grammar rules hold one at each level so that a text nested deeper than the parser's limit
// raises EznSQLError instead of exhausting the stack.
class TznDepthGuard {
public:
    // Exploring: the error points at the next token of the first path. An empty list never
    // raises, since the rule will do nothing.
    TznDepthGuard(TznBaseParser& parser, const TznWayPointsList& paths);
    // Building: the error points at the token after the current one.
    explicit TznDepthGuard(TznBaseParser& parser);
    ~TznDepthGuard() { --Parser.NestingDepth; }
    TznDepthGuard(const TznDepthGuard&) = delete;
    TznDepthGuard& operator=(const TznDepthGuard&) = delete;

private:
    TznBaseParser& Parser;
};

// ---- hot path operations, inline: exploring spends most of its time in them ----

inline TznPointIndex TznPathArena::NewPoint() {
    if (FreeHead != znNoPoint) {
        const TznPointIndex point = FreeHead;
        TznWayPoint& p = At(point);
        FreeHead = p.Prev;
        --FreeCount;
        p.Prev = znNoPoint;
        p.TokenIndex = -1;
        p.RefCount = 0;
        return point;
    }
    Points.push_back(TznWayPoint{});
    return static_cast<TznPointIndex>(Points.size() - 1);
}

inline TznPointIndex TznPathArena::NewPointAfter(TznPointIndex prev, int state) {
    AddRef(prev);
    return Advance(prev, state);
}

inline TznPointIndex TznPathArena::Advance(TznPointIndex prev, int state) {
    const int tokenIndex = At(prev).TokenIndex;
    TznPointIndex point = FreeHead;
    if (point != znNoPoint) {
        FreeHead = At(point).Prev;
        --FreeCount;
    } else {
        point = NewPoint();  // may move Points: index only from here
    }
    At(point) = TznWayPoint{prev, tokenIndex, state, 0};
    return point;
}

inline TznPointIndex TznPathArena::NewChain(TznPointIndex start, const std::int32_t* pairs,
                                            int count, int tokenBase) {
    TznPointIndex last = start;
    int i = 0;
    for (; i < count && FreeHead != znNoPoint; ++i) {
        const TznPointIndex point = FreeHead;
        FreeHead = At(point).Prev;
        --FreeCount;
        ++At(last).RefCount;
        At(point) = TznWayPoint{last, tokenBase + pairs[2 * i + 1], pairs[2 * i], 0};
        last = point;
    }
    if (i == count) return last;
    // The rest are new points, appended in one go.
    auto next = static_cast<TznPointIndex>(Points.size());
    Points.resize(Points.size() + static_cast<std::size_t>(count - i));
    for (; i < count; ++i, ++next) {
        ++At(last).RefCount;
        At(next) = TznWayPoint{last, tokenBase + pairs[2 * i + 1], pairs[2 * i], 0};
        last = next;
    }
    return last;
}

inline void TznPathArena::Release(TznPointIndex point) {
    while (point != znNoPoint) {
        TznWayPoint& p = At(point);
        if (--p.RefCount > 0) return;
        const TznPointIndex prev = p.Prev;
        p.Prev = FreeHead;
        p.TokenIndex = -1;
        FreeHead = point;
        ++FreeCount;
        point = prev;
    }
}

inline void TznPathArena::TakeListStorage(std::vector<TznPointIndex>& storage) {
    ++OpenLists;
    if (SpareLists.empty()) return;
    storage.swap(SpareLists.back());
    SpareLists.pop_back();
}

inline void TznPathArena::ReturnListStorage(std::vector<TznPointIndex>& storage) noexcept {
    --OpenLists;
    storage.clear();
    if (SpareLists.size() < SpareLists.capacity()) {
        SpareLists.push_back(std::move(storage));
        return;
    }
    try {
        SpareLists.push_back(std::move(storage));
    } catch (...) {
        // Out of memory: the buffer is simply freed.
    }
}

inline TznWayPointsList::TznWayPointsList(TznPathArena& arena) : Arena(&arena) {
    arena.TakeListStorage(Items);
}

inline TznWayPointsList::~TznWayPointsList() {
    if (Arena == nullptr) return;
    Clear();
    Arena->ReturnListStorage(Items);
}

inline int TznWayPointsList::Add(TznPointIndex point) {
    Items.push_back(point);
    Arena->AddRef(point);
    return GetCount() - 1;
}

inline void TznWayPointsList::Clear() {
    for (TznPointIndex point : Items) Arena->Release(point);
    Items.clear();
}

template <class Keep>
inline bool TznBaseParser::Filter(TznWayPointsList& paths, Keep keep) {
    // Walks from the last path to the first, as the grammar's order guarantee is stated, and
    // packs the survivors at the back so each is moved once; their order is kept.
    std::vector<TznPointIndex>& items = paths.Items;
    const int count = static_cast<int>(items.size());
    int write = count;
    for (int i = count - 1; i >= 0; --i) {
        const TznPointIndex point = items[static_cast<std::size_t>(i)];
        if (keep(point))
            items[static_cast<std::size_t>(--write)] = point;
        else
            Arena->Release(point);
    }
    if (write > 0) items.erase(items.begin(), items.begin() + write);
    return !items.empty();
}

inline void TznBaseParser::Expect(TznWayPointsList& paths, int kind) {
    ExploreSteps += paths.GetCount();
    if (ExploreSteps > ExploreStepLimit) RaiseTooComplex(paths);
    Filter(paths, [this, kind](TznPointIndex point) {
        const int index = Arena->IncTokenIndex(point);
        if (KindAt(index) == kind) return true;
        if (index > FurthestTokenIndex) FurthestTokenIndex = index;
        return false;
    });
}

inline bool TznBaseParser::KeepIfNext(TznWayPointsList& paths, int kind) {
    return Filter(paths, [this, kind](TznPointIndex point) { return NextKind(point) == kind; });
}

inline bool TznBaseParser::KeepIfNextIn(TznWayPointsList& paths, const TznKindSet& kinds) {
    return Filter(paths,
                  [this, &kinds](TznPointIndex point) { return kinds.Contains(NextKind(point)); });
}

inline bool TznBaseParser::DropIfNextIn(TznWayPointsList& paths, const TznKindSet& kinds) {
    return Filter(paths,
                  [this, &kinds](TznPointIndex point) { return !kinds.Contains(NextKind(point)); });
}

inline void TznBaseParser::Mark(TznWayPointsList& paths, int state) {
    // The list's reference to the old point becomes the new point's reference to it.
    for (TznPointIndex& point : paths.Items) {
        point = Arena->Advance(point, state);
        Arena->AddRef(point);
    }
}

inline void TznWayPointsList::AddAll(const TznWayPointsList& other) {
    const std::size_t count = other.Items.size();  // other may be this list
    const std::size_t needed = Items.size() + count;
    // Geometric growth: a long repetition appends one path at a time.
    if (needed > Items.capacity()) Items.reserve(std::max(needed, 2 * Items.capacity()));
    for (std::size_t i = 0; i < count; ++i) {
        const TznPointIndex point = other.Items[i];
        Arena->AddRef(point);
        Items.push_back(point);
    }
}

inline bool TznBaseParser::CopyIfNextIn(TznWayPointsList& destination,
                                        const TznWayPointsList& source, const TznKindSet& kinds) {
    if (&destination == &source) return KeepIfNextIn(destination, kinds);
    destination.Clear();
    for (TznPointIndex point : source.Items)
        if (kinds.Contains(NextKind(point))) destination.Add(point);
    return !destination.IsEmpty();
}
