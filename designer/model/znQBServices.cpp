// Menus as data and the headless user-interface services of the query model.
#include "designer/model/znQBServices.h"

#include <utility>

void TznMenuItem::Click() {
    if (Enabled && OnClick) OnClick(*this);
}

// Pops from the back, so the last root entry is destroyed first; each entry's sub-entries go with
// it because Items owns them.
void TznPopupMenu::Clear() {
    while (!Roots.empty()) Roots.pop_back();
}

TznMenuItem* TznPopupMenu::Add(TznMenuItem* parent, std::string caption, TznMenuClick onClick,
                               bool isDefault, bool checked, bool enabled,
                               TznQueryBuilderControlOwner* object) {
    auto item = std::make_unique<TznMenuItem>();
    item->Caption = std::move(caption);
    item->OnClick = std::move(onClick);
    item->Default = isDefault;
    item->Checked = checked;
    item->Enabled = enabled;
    if (object) item->Object = object;
    item->Parent = parent;
    TznMenuItem* result = item.get();
    (parent ? parent->Items : Roots).push_back(std::move(item));
    return result;
}

// Each entry is checked on its own, so the order the work list visits entries does not matter.
void TznPopupMenu::ForgetObject(const TznQueryBuilderControlOwner* object) {
    // Sub-menus are one or two levels deep; a work list keeps the walk flat anyway.
    std::vector<TznMenuItem*> work;
    for (auto& item : Roots) work.push_back(item.get());
    while (!work.empty()) {
        TznMenuItem* item = work.back();
        work.pop_back();
        if (item->Object == object) item->Object = nullptr;
        for (auto& sub : item->Items) work.push_back(sub.get());
    }
}

void TznHeadlessUIServices::PopupMenu(TznPopupMenu& menu, TznPoint screenPoint) {
    ++PopupCount;
    LastPopupPoint = screenPoint;
    LastPopupMenu = &menu;
}

std::unique_ptr<TznQBPropertiesForm> TznHeadlessUIServices::CreatePropertiesForm(
    TznPropertiesDialogKind kind, TznQueryBuilderControlOwner& object, TznFormPosition position) {
    LastFormPosition = position;
    // The position is recorded even when no dialog is made; without FormMaker the answer is
    // nullptr, meaning no dialog for that kind.
    return FormMaker ? FormMaker(kind, object) : nullptr;
}

void TznHeadlessUIServices::PostDeferred(std::function<void()> work) {
    Deferred.push_back(std::move(work));
}

int TznHeadlessUIServices::RunDeferred() {
    int ran = 0;
    while (!Deferred.empty()) {
        // The work is taken off the queue before it runs. Work it posts is appended and run in the
        // same loop, and work that throws is already dropped. Example: with A and B queued, where
        // A posts C, the order is A, B, C and the result is 3.
        std::function<void()> work = std::move(Deferred.front());
        Deferred.pop_front();
        // An empty function still counts as run, but it is not called.
        ++ran;
        if (work) work();
    }
    return ran;
}
