#include "sqlengine/znExploreMemo.h"

#include <memory>
#include <typeindex>
#include <utility>

int TznExploreMemo::NewNode(int kind) {
    TNode node;
    node.Kind = kind;
    Nodes.push_back(node);
    return static_cast<int>(Nodes.size() - 1);
}

bool TznExploreMemo::Record(int key, std::span<const int> window, TOutcome outcome,
                            std::span<const std::int32_t> data) {
    if (key < 0 || window.empty() || window.size() > static_cast<std::size_t>(MaxWindow) ||
        data.size() > MaxData / 4)
        return false;
    if (Nodes.size() + window.size() + 1 > MaxNodes || Data.size() + data.size() > MaxData) Clear();
    if (static_cast<std::size_t>(key) >= Roots.size())
        Roots.resize(static_cast<std::size_t>(key) + 1, -1);
    if (Roots[static_cast<std::size_t>(key)] < 0) Roots[static_cast<std::size_t>(key)] = NewNode(-1);
    int node = Roots[static_cast<std::size_t>(key)];
    for (const int kind : window) {
        // A record on the way already answers every window that goes through it.
        if (node != Roots[static_cast<std::size_t>(key)] &&
            Nodes[static_cast<std::size_t>(node)].Outcome >= 0)
            return true;
        int child = Nodes[static_cast<std::size_t>(node)].FirstChild;
        while (child >= 0 && Nodes[static_cast<std::size_t>(child)].Kind != kind)
            child = Nodes[static_cast<std::size_t>(child)].NextSibling;
        if (child < 0) {
            child = NewNode(kind);
            TNode& parent = Nodes[static_cast<std::size_t>(node)];
            Nodes[static_cast<std::size_t>(child)].NextSibling = parent.FirstChild;
            parent.FirstChild = child;
        }
        node = child;
    }
    TNode& last = Nodes[static_cast<std::size_t>(node)];
    if (last.Outcome >= 0) return true;
    outcome.FirstInt = static_cast<std::int32_t>(Data.size());
    Data.insert(Data.end(), data.begin(), data.end());
    last.Outcome = static_cast<std::int32_t>(Outcomes.size());
    Outcomes.push_back(outcome);
    return true;
}

void TznExploreMemo::Clear() {
    Roots.clear();
    Nodes.clear();
    Outcomes.clear();
    Data.clear();
}

TznExploreMemo& TznExploreMemo::ForGrammar(const std::type_info& grammar) {
    // Few grammars run on one thread: a short list beats a map.
    thread_local std::vector<std::pair<std::type_index, std::unique_ptr<TznExploreMemo>>> memos;
    for (auto& [type, memo] : memos)
        if (type == std::type_index(grammar)) return *memo;
    memos.emplace_back(std::type_index(grammar), std::make_unique<TznExploreMemo>());
    return *memos.back().second;
}
