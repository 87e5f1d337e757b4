// Layout work the designer's widgets hold back while the control runs a batch of model edits.
// A load or a reset makes or frees hundreds of windows, links and navigation items, and each
// of them used to lay out its whole bar, area or tab again: the cost grew with the square of
// the statement. Inside a batch each piece of layout runs once, for its target, when the
// batch ends; outside a batch it runs at once, as before.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class TznLayoutBatch {
public:
    // What a held piece of work lays out; at the end of a batch the kinds run in this order,
    // as a tab places its bar by the area's scroll bars and the bar's width. The Tab order
    // comes last, once every widget of the batch exists.
    enum class TKind : std::uint8_t { WorkArea, NavBar, Caption, Tab, FocusOrder };

    void Begin() { ++Depth; }
    // Closes a level; the outermost runs the held work, each piece once, kinds in order and
    // first asked first within a kind, skipping work whose target went meanwhile. Every piece
    // runs; the first error is raised after them.
    void End();
    // Forgets the held work (the control goes; nothing is laid out any more).
    void Discard();
    bool IsActive() const { return Depth > 0; }
    // Inside a batch keeps work for target (once per target and kind) and answers true: the
    // caller returns. Outside a batch answers false: the caller does the work itself.
    bool Defer(QObject* target, TKind kind, std::function<void()> work);

private:
    struct TEntry {
        QPointer<QObject> Target;
        TKind Kind;
        std::function<void()> Work;
    };
    struct TKey {
        const QObject* Target;
        TKind Kind;
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        std::size_t operator()(const TKey& key) const {
            return std::hash<const void*>()(key.Target) * 5 + std::size_t(key.Kind);
        }
    };
    int Depth = 0;
    std::vector<TEntry> Pending;
    std::unordered_map<TKey, std::size_t, TKeyHash> Index;  // key -> place in Pending
};
