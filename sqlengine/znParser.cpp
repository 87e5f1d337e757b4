// The parser framework's path operations: the point arena, path lists, the token tests and
// decisions used by exploring, the replay used by building, and the nesting guard.
#include "sqlengine/znParser.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "sqlengine/znQBStrings.h"
#include "sqlengine/znSQLError.h"

namespace {

// Beyond these an arena gives memory back after a parse instead of keeping it for the next.
constexpr std::size_t KeptPointCapacity = std::size_t{1} << 20;  // 16 MB of points
constexpr std::size_t KeptListCapacity = std::size_t{1} << 14;
constexpr std::size_t KeptSpareLists = 256;
constexpr std::size_t KeptArenas = 4;  // parsers alive at once on one thread, as a rule one

// Arenas of finished parsers, reused by the next parser on the same thread.
struct TArenaStock {
    std::vector<TznPathArena*> Arenas;
    ~TArenaStock() {
        for (TznPathArena* arena : Arenas) delete arena;
    }
};
thread_local TArenaStock ArenaStock;

TznPathArena* TakeArena() {
    if (ArenaStock.Arenas.empty()) return new TznPathArena;
    TznPathArena* arena = ArenaStock.Arenas.back();
    ArenaStock.Arenas.pop_back();
    return arena;
}

[[noreturn]] void RaiseIndexError(int index) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

// ---------------------------------------------------------------- TznPathArena

TznPathArena::TznPathArena() { SpareLists.reserve(64); }

void TznPathArena::SetPrev(TznPointIndex point, TznPointIndex prev) {
    const TznPointIndex old = At(point).Prev;
    if (old == prev) return;
    if (prev != znNoPoint) AddRef(prev);
    At(point).Prev = prev;
    At(point).TokenIndex = prev != znNoPoint ? At(prev).TokenIndex : -1;
    if (old != znNoPoint) Release(old);
}

TznWayPointsList TznPathArena::NewList() { return TznWayPointsList(*this); }

void TznPathArena::Reset() {
    Points.clear();
    FreeHead = znNoPoint;
    FreeCount = 0;
    if (Points.capacity() > KeptPointCapacity) std::vector<TznWayPoint>().swap(Points);
    if (SpareLists.size() > KeptSpareLists) SpareLists.resize(KeptSpareLists);
    for (auto& storage : SpareLists)
        if (storage.capacity() > KeptListCapacity) std::vector<TznPointIndex>().swap(storage);
}

void TznPathArenaRecycler::operator()(TznPathArena* arena) const noexcept {
    // A list that outlived its parser still points into the arena: keep the arena alive
    // rather than let that list write into freed memory.
    if (arena->GetOpenListCount() != 0) return;
    arena->Reset();
    if (ArenaStock.Arenas.size() < KeptArenas) {
        try {
            ArenaStock.Arenas.push_back(arena);
            return;
        } catch (...) {
        }
    }
    delete arena;
}

// ---------------------------------------------------------------- TznWayPointsList

TznWayPointsList::TznWayPointsList(TznWayPointsList&& other) noexcept
    : Arena(other.Arena), Items(std::move(other.Items)) {
    other.Arena = nullptr;
}

TznWayPointsList& TznWayPointsList::operator=(TznWayPointsList&& other) noexcept {
    if (this != &other) {
        if (Arena != nullptr) {
            Clear();
            Arena->ReturnListStorage(Items);
        }
        Arena = other.Arena;
        Items = std::move(other.Items);
        other.Arena = nullptr;
    }
    return *this;
}

void TznWayPointsList::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount()) RaiseIndexError(index);
}

void TznWayPointsList::SetCapacity(int capacity) {
    if (capacity > GetCapacity()) Items.reserve(static_cast<std::size_t>(capacity));
}

void TznWayPointsList::PutAt(int index, TznPointIndex point) {
    CheckIndex(index);
    TznPointIndex& slot = Items[static_cast<std::size_t>(index)];
    Arena->AddRef(point);
    Arena->Release(slot);
    slot = point;
}

int TznWayPointsList::IndexOf(TznPointIndex point) const {
    auto it = std::find(Items.begin(), Items.end(), point);
    return it == Items.end() ? -1 : static_cast<int>(it - Items.begin());
}

void TznWayPointsList::Insert(int index, TznPointIndex point) {
    if (index < 0 || index > GetCount()) RaiseIndexError(index);
    Items.insert(Items.begin() + index, point);
    Arena->AddRef(point);
}

void TznWayPointsList::Delete(int index) {
    CheckIndex(index);
    const TznPointIndex point = Items[static_cast<std::size_t>(index)];
    Items.erase(Items.begin() + index);
    Arena->Release(point);
}

int TznWayPointsList::Remove(TznPointIndex point) {
    const int index = IndexOf(point);
    if (index >= 0) Delete(index);
    return index;
}

void TznWayPointsList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(Items[static_cast<std::size_t>(index1)], Items[static_cast<std::size_t>(index2)]);
}

namespace {

// Room for more entries with geometric growth: reserving the exact size on every append would
// make a long repetition, which appends one path at a time, quadratic.
void GrowFor(std::vector<TznPointIndex>& items, std::size_t extra) {
    const std::size_t needed = items.size() + extra;
    if (needed > items.capacity()) items.reserve(std::max(needed, 2 * items.capacity()));
}

}  // namespace

void TznWayPointsList::CopyFrom(const TznWayPointsList& other) {
    if (this == &other) return;
    for (TznPointIndex point : other.Items) Arena->AddRef(point);
    Clear();
    Items.assign(other.Items.begin(), other.Items.end());
}

void TznWayPointsList::MoveFrom(TznWayPointsList& other) {
    if (this == &other) return;
    if (Arena != other.Arena) {
        CopyFrom(other);
        other.Clear();
        return;
    }
    // Same arena: the references move with the entries, no count changes.
    Clear();
    Items.swap(other.Items);
}

// ---------------------------------------------------------------- TznBaseParser

TznBaseParser::TznBaseParser(TznBaseScanner* scanner, TznBaseSyntaxProvider* syntaxProvider)
    : Scanner(scanner), SyntaxProvider(syntaxProvider), Arena(TakeArena()) {
    if (Scanner == nullptr) throw std::invalid_argument("TznBaseParser needs a scanner");
    ExploreStepLimit =
        ExploreStepsPerToken * (static_cast<long long>(Scanner->GetTokenCount()) + 1);
}

TznBaseParser::~TznBaseParser() {
    if (ExploreMemo) ExploreMemo->Leave();
    // The arena forgets every point when it is recycled, so the replay path's end need not be
    // released.
}

void TznWayPointsList::RaiseIndexError(int index) { ::RaiseIndexError(index); }

bool TznBaseParser::KeepIfNextIn(TznWayPointsList& paths, std::initializer_list<int> kinds) {
    return KeepIfNextIn(paths, TznKindSet(kinds));
}

bool TznBaseParser::DropIfNextIn(TznWayPointsList& paths, std::initializer_list<int> kinds) {
    return DropIfNextIn(paths, TznKindSet(kinds));
}

bool TznBaseParser::KindInSet(int kind, std::span<const int> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

void TznBaseParser::Fork(TznWayPointsList& destination, const TznWayPointsList& source, int state) {
    const std::size_t count = source.Items.size();  // source may be the destination
    GrowFor(destination.Items, count);
    for (std::size_t i = 0; i < count; ++i) {
        const TznPointIndex point = Arena->NewPointAfter(source.Items[i], state);
        Arena->AddRef(point);
        destination.Items.push_back(point);
    }
}

namespace {

// A remembered point's State: which record and which of its paths it stands for.
constexpr int RememberedState(int record, int path) { return -1 - (record * 256 + path); }
constexpr int RecordOf(int state) { return (-1 - state) / 256; }
constexpr int PathOf(int state) { return (-1 - state) % 256; }

}  // namespace

void TznBaseParser::LayRecordedPaths(TznWayPointsList& paths,
                                     const TznExploreMemo::TOutcome& outcome, int tokenBase) {
    // The ends gather apart and replace the starts at once, so the list's buffer is reused.
    thread_local std::vector<TznPointIndex> ends;
    std::vector<TznPointIndex>& items = paths.Items;
    const int record = ExploreMemo->IndexOf(outcome);
    const std::int32_t* data = ExploreMemo->GetData(outcome);
    ends.clear();
    for (int k = 0; k < outcome.PathCount; ++k) {
        const int points = data[0];
        if (points == 0) {
            for (const TznPointIndex start : items) {
                Arena->AddRef(start);
                ends.push_back(start);
            }
        } else {
            const int endToken = tokenBase + data[2 * points];
            for (const TznPointIndex start : items) {
                const TznPointIndex end = Arena->NewPointAfter(start, RememberedState(record, k));
                Arena->SetTokenIndex(end, endToken);
                Arena->AddRef(end);
                ends.push_back(end);
            }
        }
        data += 1 + 2 * points;
    }
    for (const TznPointIndex start : items) Arena->Release(start);
    items.assign(ends.begin(), ends.end());
}

void TznBaseParser::MaterializePath(TznPointIndex end, TznPointIndex stop) {
    for (TznPointIndex point = end; point != znNoPoint && point != stop;) {
        const int state = Arena->GetState(point);
        const TznPointIndex prev = Arena->GetPrev(point);
        if (!IsRememberedState(state)) {
            point = prev;
            continue;
        }
        const TznExploreMemo::TOutcome& outcome = ExploreMemo->GetRecord(RecordOf(state));
        const std::int32_t* data = ExploreMemo->GetPathData(outcome, PathOf(state));
        const int points = data[0];
        // The points before the last are laid after prev; the remembered point becomes the
        // last, keeping its token index, which may have moved on since.
        if (points > 1) {
            const TznPointIndex last =
                Arena->NewChain(prev, data + 1, points - 1, Arena->GetTokenIndex(prev));
            Arena->AddRef(last);
            Arena->At(point).Prev = last;
            Arena->Release(prev);  // its reference passed to the first new point
        }
        Arena->SetState(point, data[2 * points - 1]);
        point = prev;
    }
}

void TznBaseParser::SetPath(TznPointIndex point) {
    // Hold the point while the old replay path lets go of it.
    Arena->AddRef(point);
    if (ReplayEnd != znNoPoint) Arena->Release(ReplayEnd);
    ReplayEnd = point;
    // Walked back from the end, once to count and once to fill; a remembered point is read as
    // the points it stands for, all but its last without an index of their own.
    auto recorded = [this](int state) {
        return ExploreMemo->GetPathData(ExploreMemo->GetRecord(RecordOf(state)), PathOf(state));
    };
    std::size_t length = 0;
    for (TznPointIndex p = point; p != znNoPoint; p = Arena->GetPrev(p)) {
        const int state = Arena->GetState(p);
        length += IsRememberedState(state) ? static_cast<std::size_t>(recorded(state)[0]) : 1;
    }
    ReplayPoints.resize(length);
    ReplayStates.resize(length);
    for (TznPointIndex p = point; p != znNoPoint; p = Arena->GetPrev(p)) {
        const int state = Arena->GetState(p);
        --length;
        ReplayPoints[length] = p;
        if (!IsRememberedState(state)) {
            ReplayStates[length] = state;
            continue;
        }
        const std::int32_t* data = recorded(state);
        const int points = data[0];
        ReplayStates[length] = data[2 * points - 1];
        for (int i = points - 2; i >= 0; --i) {
            --length;
            ReplayPoints[length] = znNoPoint;
            ReplayStates[length] = data[1 + 2 * i];
        }
    }
    PathCursor = -1;
    TokenCursor = -1;
    CurrentToken = nullptr;
    FurthestTokenIndex = -1;
}

void TznBaseParser::BeginDirectBuild() {
    Direct = true;
    TokenCursor = -1;
    CurrentToken = nullptr;
}

void TznBaseParser::EndDirectBuild() {
    Direct = false;
    TokenCursor = -1;
    CurrentToken = nullptr;
}

void TznBaseParser::RaiseNestingTooDeep(const TznToken& token) const {
    throw EznSQLError(
        FormatQBString(LoadQBString(qbsNestingTooDeep), {std::to_string(MaxNestingDepth)}), token);
}

void TznBaseParser::RaiseTooComplex(const TznWayPointsList& paths) const {
    const int index =
        paths.IsEmpty() ? FurthestTokenIndex : Arena->GetTokenIndex(paths.First()) + 1;
    throw EznSQLError(LoadQBString(qbsStatementTooComplex), Scanner->GetToken(index));
}

// ---------------------------------------------------------------- TznDepthGuard

TznDepthGuard::TznDepthGuard(TznBaseParser& parser, const TznWayPointsList& paths)
    : Parser(parser) {
    if (Parser.NestingDepth >= Parser.MaxNestingDepth && !paths.IsEmpty())
        Parser.RaiseNestingTooDeep(
            Parser.Scanner->GetToken(Parser.Arena->GetTokenIndex(paths.First()) + 1));
    if (++Parser.NestingDepth > Parser.PeakNestingDepth)
        Parser.PeakNestingDepth = Parser.NestingDepth;
}

TznDepthGuard::TznDepthGuard(TznBaseParser& parser) : Parser(parser) {
    if (Parser.Direct && Parser.NestingDepth >= Parser.MaxNestingDepth - Parser.DirectDepthMargin)
        Parser.GiveUp();
    if (Parser.NestingDepth >= Parser.MaxNestingDepth)
        Parser.RaiseNestingTooDeep(Parser.Scanner->GetToken(Parser.TokenCursor + 1));
    ++Parser.NestingDepth;
}
