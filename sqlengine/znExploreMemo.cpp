#include "sqlengine/znExploreMemo.h"

#include <algorithm>
#include <cstring>
#include <memory>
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

TznExploreMemo& TznExploreMemo::ForGrammar(const std::type_info& grammar) {
    // Few grammars run on one thread: a short list beats a map.
    thread_local std::vector<std::pair<std::type_index, std::unique_ptr<TznExploreMemo>>> memos;
    for (auto& [type, memo] : memos)
        if (type == std::type_index(grammar)) return *memo;
    memos.emplace_back(std::type_index(grammar), std::make_unique<TznExploreMemo>());
    return *memos.back().second;
}
