// Outcomes of grammar rules explored from one token, kept by the kinds of the tokens the
// exploration looked at. For a given grammar and mode, exploring a rule from a token depends on
// nothing but those kinds (and on the nesting limit, which the outcome's depth covers), so
// wherever the same kinds follow, the rule's paths can be laid down again from the record
// instead of being explored: a column name followed by a comma is explored once per thread,
// not once per column.
//
// Records live in a trie over token kinds, one root per rule and mode. A record sits at the
// node of the last token its exploration looked at; a lookup walks the kinds after the start
// token and stops at the first node holding a record.
#pragma once

#include <cstdint>
#include <span>
#include <typeinfo>
#include <vector>

class TznExploreMemo {
public:
    struct TOutcome {
        std::int32_t Steps = 0;     // tokens consumed exploring, summed over paths
        std::int32_t Furthest = 0;  // furthest failed token after the start; 0 when none failed
        std::int32_t Rise = 0;      // nesting levels entered below the start, at the deepest
        std::int32_t PathCount = 0;
        // Into the data: for each path its number of points, then a (decision, token) pair per
        // point after the start, the token relative to the start token.
        std::int32_t FirstInt = 0;
    };

    // Beyond these sizes a record is not kept, and a full memory starts again empty.
    static constexpr int MaxWindow = 24;
    static constexpr std::size_t MaxNodes = std::size_t{1} << 16;
    static constexpr std::size_t MaxData = std::size_t{1} << 20;
    static constexpr int MaxPaths = 256;

    // The record for the rule under key from the token after start, or null. Reads the kinds
    // through kindAt, so that the caller sees which tokens the lookup compared.
    template <class KindAt>
    const TOutcome* Find(int key, int start, KindAt kindAt) const {
        if (key < 0 || static_cast<std::size_t>(key) >= Roots.size()) return nullptr;
        int node = Roots[static_cast<std::size_t>(key)];
        for (int index = start + 1; node >= 0; ++index) {
            node = Child(node, kindAt(index));
            if (node >= 0 && Outcomes[static_cast<std::size_t>(node)] >= 0)
                return &Records[static_cast<std::size_t>(Outcomes[static_cast<std::size_t>(node)])];
        }
        return nullptr;
    }
    const std::int32_t* GetData(const TOutcome& outcome) const {
        return Data.data() + outcome.FirstInt;
    }

    // Whether a window of kinds was met before under the key; the first meeting only notes it.
    // Most long windows occur once, so an outcome is kept from its second exploration on, and
    // a statement seen once costs a fingerprint per rule instead of a record. Windows that
    // share a slot only delay each other's records.
    // The kinds are read through kindAt(0 .. count - 1), so a window need not be gathered
    // before it is known to be worth keeping.
    template <class KindAt>
    bool SeenBefore(int key, int count, KindAt kindAt) {
        std::uint64_t hash = 1469598103934665603ULL ^ static_cast<std::uint64_t>(key);
        for (int i = 0; i < count; ++i)
            hash = (hash ^ static_cast<std::uint64_t>(kindAt(i))) * 1099511628211ULL;
        const auto fingerprint = static_cast<std::uint32_t>(hash >> 32) | 1U;
        std::uint32_t& slot = Seen[static_cast<std::size_t>(hash) & (Seen.size() - 1)];
        if (slot == fingerprint) return true;
        slot = fingerprint;
        return false;
    }
    bool SeenBefore(int key, std::span<const int> window) {
        return SeenBefore(key, static_cast<int>(window.size()),
                          [window](int i) { return window[static_cast<std::size_t>(i)]; });
    }

    // Keeps an outcome for the kinds of the window (the tokens after the start, up to the
    // last one looked at) with its path data; returns false when it is too large to keep.
    bool Record(int key, std::span<const int> window, TOutcome outcome,
                std::span<const std::int32_t> data);
    // Forgets every record. Paths of live parsers may stand for records (remembered points),
    // so while a parser uses the memory, forgetting waits until the last one leaves.
    void Clear();

    // Parsers that may hold remembered points enter before their first use and leave when
    // they go.
    void Enter() { ++Users; }
    void Leave() {
        if (--Users == 0 && ClearPending) Clear();
    }
    // No parser uses the memory now.
    bool IsIdle() const { return Users == 0; }

    int IndexOf(const TOutcome& outcome) const {
        return static_cast<int>(&outcome - Records.data());
    }
    const TOutcome& GetRecord(int index) const { return Records[static_cast<std::size_t>(index)]; }
    // The data of one path of a record: its number of points, then its (decision, token) pairs.
    const std::int32_t* GetPathData(const TOutcome& outcome, int path) const {
        const std::int32_t* data = GetData(outcome);
        for (int k = 0; k < path; ++k) data += 1 + 2 * data[0];
        return data;
    }

    std::size_t GetNodeCount() const { return Outcomes.size(); }
    std::size_t GetOutcomeCount() const { return Records.size(); }

    // Buffers a recording fills before it calls Record, kept so that recording allocates
    // nothing once they have grown.
    std::vector<std::int32_t> DataScratch;
    std::vector<int> WindowScratch;

    // The memory of one grammar on the calling thread. A thread's first call takes over the
    // memory a thread that has ended left for its grammar, if any.
    static TznExploreMemo& ForGrammar(const std::type_info& grammar);

private:
    // The trie's edges live in one open-addressed table keyed by (node, kind).
    struct TEdge {
        std::int32_t Node = -1;  // -1: a free slot
        std::int32_t Kind = 0;
        std::int32_t Child = 0;
    };
    static std::size_t Hash(int node, int kind) {
        return (static_cast<std::uint32_t>(node) * 2654435761U) ^
               (static_cast<std::uint32_t>(kind) * 40503U);
    }
    int Child(int node, int kind) const {
        if (Edges.empty()) return -1;
        const std::size_t mask = Edges.size() - 1;
        for (std::size_t slot = Hash(node, kind) & mask;; slot = (slot + 1) & mask) {
            const TEdge& edge = Edges[slot];
            if (edge.Node == node && edge.Kind == kind) return edge.Child;
            if (edge.Node < 0) return -1;
        }
    }
    int AddChild(int node, int kind);
    int NewNode();

    std::vector<std::int32_t> Roots;     // per key; -1 until a record is kept under it
    std::vector<std::int32_t> Outcomes;  // per node: its record, or -1
    std::vector<TEdge> Edges;
    std::size_t EdgeCount = 0;
    std::vector<TOutcome> Records;
    std::vector<std::int32_t> Data;
    std::vector<std::uint32_t> Seen = std::vector<std::uint32_t>(std::size_t{1} << 12);
    int Users = 0;
    bool ClearPending = false;
};
