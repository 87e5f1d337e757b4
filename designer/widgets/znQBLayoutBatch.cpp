// The held layout work of a control's batch: kept once per target and kind, run in kind order
// when the outermost level closes.
#include "designer/widgets/znQBLayoutBatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <exception>

bool TznLayoutBatch::Defer(QObject* target, TKind kind, std::function<void()> work) {
    if (Depth <= 0) return false;
    const auto [it, added] = Index.try_emplace(TKey{target, kind}, Pending.size());
    if (added) {
        Pending.push_back({target, kind, std::move(work)});
    } else if (!Pending[it->second].Target) {
        // The address belonged to an object that went; its new owner's work takes the place.
        Pending[it->second] = {target, kind, std::move(work)};
    }
    return true;
}

void TznLayoutBatch::End() {
    if (Depth <= 0 || --Depth > 0) return;
    // Work run here is not held again (the batch is over), and work it asks for runs at once.
    std::vector<TEntry> work;
    work.swap(Pending);
    Index.clear();
    std::stable_sort(work.begin(), work.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Kind < b.Kind; });
    // Every widget shown in the batch posted itself a paint request; delivered later, after
    // a work area released the paints it held, each would be one more dirty widget, which the
    // painter compares with every sibling above it. Delivered now, in one pass, those of held
    // areas ask nothing and the areas ask once each.
    if (!work.empty()) QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    // Every piece runs; the first failure is raised once all have.
    std::exception_ptr error;
    for (TEntry& entry : work) {
        if (!entry.Target) continue;
        try {
            entry.Work();
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    }
    if (error) std::rethrow_exception(error);
}

void TznLayoutBatch::Discard() {
    Pending.clear();
    Index.clear();
}
