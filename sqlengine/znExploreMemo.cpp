#include "sqlengine/znExploreMemo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>

int TznExploreMemo::NewNode() {
    Outcomes.push_back(-1);
    return static_cast<int>(Outcomes.size() - 1);
}

int TznExploreMemo::AddChild(int node, int kind) {
    if (2 * (EdgeCount + 1) > Edges.size()) {
        // Grown at half full, so that probes stay short.
        std::vector<TEdge> old(std::max<std::size_t>(1024, 2 * Edges.size()));
        old.swap(Edges);
        const std::size_t mask = Edges.size() - 1;
        for (const TEdge& edge : old) {
            if (edge.Node < 0) continue;
            std::size_t slot = Hash(edge.Node, edge.Kind) & mask;
            while (Edges[slot].Node >= 0) slot = (slot + 1) & mask;
            Edges[slot] = edge;
        }
    }
    const int child = NewNode();
    const std::size_t mask = Edges.size() - 1;
    std::size_t slot = Hash(node, kind) & mask;
    while (Edges[slot].Node >= 0) slot = (slot + 1) & mask;
    Edges[slot] = TEdge{node, kind, child};
    ++EdgeCount;
    return child;
}

bool TznExploreMemo::Record(int key, std::span<const int> window, TOutcome outcome,
                            std::span<const std::int32_t> data) {
    if (key < 0 || window.empty() || window.size() > static_cast<std::size_t>(MaxWindow) ||
        data.size() > MaxData / 4)
        return false;
    if (outcome.PathCount > MaxPaths) return false;
    if (Outcomes.size() + window.size() + 1 > MaxNodes || Data.size() + data.size() > MaxData) {
        Clear();
        if (ClearPending) return false;  // full until the parsers using it leave
    }
    if (static_cast<std::size_t>(key) >= Roots.size())
        Roots.resize(static_cast<std::size_t>(key) + 1, -1);
    if (Roots[static_cast<std::size_t>(key)] < 0) Roots[static_cast<std::size_t>(key)] = NewNode();
    int node = Roots[static_cast<std::size_t>(key)];
    for (const int kind : window) {
        // A record on the way already answers every window that goes through it.
        if (node != Roots[static_cast<std::size_t>(key)] &&
            Outcomes[static_cast<std::size_t>(node)] >= 0)
            return true;
        const int child = Child(node, kind);
        node = child >= 0 ? child : AddChild(node, kind);
    }
    if (Outcomes[static_cast<std::size_t>(node)] >= 0) return true;
    outcome.FirstInt = static_cast<std::int32_t>(Data.size());
    Data.insert(Data.end(), data.begin(), data.end());
    Outcomes[static_cast<std::size_t>(node)] = static_cast<std::int32_t>(Records.size());
    Records.push_back(outcome);
    return true;
}

void TznExploreMemo::Clear() {
    if (Users > 0) {
        ClearPending = true;
        return;
    }
    ClearPending = false;
    Roots.clear();
    Outcomes.clear();
    Edges.clear();
    EdgeCount = 0;
    Records.clear();
    Data.clear();
    std::memset(Seen.data(), 0, Seen.size() * sizeof(Seen[0]));
}

namespace {

using TGrammarMemos = std::vector<std::pair<std::type_index, std::unique_ptr<TznExploreMemo>>>;

// A memory whose thread has ended waits here for the next thread that parses with its grammar,
// so a short-lived thread starts from the shapes others explored instead of exploring them all
// again. One per grammar at most: what is kept does not grow with the number of threads.
std::mutex SpareMutex;
TGrammarMemos& SpareMemos() {
    static TGrammarMemos* spares = new TGrammarMemos;  // lives as long as the process's threads
    return *spares;
}

std::unique_ptr<TznExploreMemo> TakeSpare(const std::type_index& grammar) {
    const std::lock_guard<std::mutex> lock(SpareMutex);
    for (auto& [type, memo] : SpareMemos())
        if (type == grammar && memo) return std::move(memo);
    return nullptr;
}

struct TThreadMemos {
    TGrammarMemos Memos;
    ~TThreadMemos() {
        const std::lock_guard<std::mutex> lock(SpareMutex);
        TGrammarMemos& spares = SpareMemos();
        // Named members, not a structured binding: clang 14 cannot capture a binding.
        for (auto& entry : Memos) {
            const std::type_index& type = entry.first;
            std::unique_ptr<TznExploreMemo>& memo = entry.second;
            // A memory a parser still uses goes with its thread, as it always did.
            if (!memo || !memo->IsIdle()) continue;
            auto slot = std::find_if(spares.begin(), spares.end(),
                                     [&](const auto& spare) { return spare.first == type; });
            if (slot == spares.end())
                spares.emplace_back(type, std::move(memo));
            else if (!slot->second || slot->second->GetNodeCount() < memo->GetNodeCount())
                slot->second = std::move(memo);
        }
    }
};

}  // namespace

TznExploreMemo& TznExploreMemo::ForGrammar(const std::type_info& grammar) {
    // Few grammars run on one thread: a short list beats a map.
    thread_local TThreadMemos memos;
    const std::type_index type(grammar);
    for (auto& [known, memo] : memos.Memos)
        if (known == type) return *memo;
    std::unique_ptr<TznExploreMemo> memo = TakeSpare(type);
    if (!memo) memo = std::make_unique<TznExploreMemo>();
    memos.Memos.emplace_back(type, std::move(memo));
    return *memos.Memos.back().second;
}
