// The base of the query model objects: ownership, change batching, the controls protocol,
// the removal walk and the sub-query registry.
#include "designer/model/znQBControlOwner.h"

#include <algorithm>
#include <exception>

#include "designer/model/znQBBase.h"
#include "designer/model/znSubQueryProxy.h"
#include "sqlengine/znQBStrings.h"

namespace {

// Remembers the first exception of a sequence of steps that must all run.
struct TFirstError {
    // Holds only the first exception caught; later ones in the same sequence are dropped, so the
    // caller sees the earliest failure once every step has run.
    std::exception_ptr Error;
    // Must be called inside a catch handler, since std::current_exception is empty elsewhere.
    void Catch() {
        if (!Error) Error = std::current_exception();
    }
    // Called after the last step, so cleanup such as freeing memory has already happened when the
    // first error resurfaces.
    void Rethrow() {
        if (Error) std::rethrow_exception(Error);
    }
};

}  // namespace

// ---- construction and destruction ----

TznQueryBuilderControlOwner::TznQueryBuilderControlOwner(TznQueryBuilderControlOwner* owner)
    : Owner(owner) {
    if (!owner) throw std::invalid_argument("A model object needs its owner");
    // A child always works for the same control as its owner.
    QueryBuilder = owner->QueryBuilder;
    // When the owner is itself a union part, that part is the nearest union part; otherwise the
    // owner's own one is inherited, so every descendant of a union part points at it.
    UnionSubQuery = owner->GetModelObjectClass() == TznModelObjectClass::UnionSubQuery
                        ? owner
                        : owner->UnionSubQuery;
    Depth = owner->Depth + 1;
}

// A top object has no owner and takes its control directly; FreeRoot ends it.
TznQueryBuilderControlOwner::TznQueryBuilderControlOwner(TznQueryBuilderBase* queryBuilder)
    : QueryBuilder(queryBuilder) {}

// Covers proxies still listed when BeforeDestruction did not run, so they stop pointing at freed
// memory.
TznQueryBuilderControlOwner::~TznQueryBuilderControlOwner() {
    // Only memory: proxies that still point here must not reach a dead object.
    for (TznSubSelectStatementProxy* proxy : SubQueryProxies) proxy->Detach();
}

// The limit is checked against the place a child would take: an owner at depth MaxModelDepth is
// refused, because the child would sit one level deeper.
void TznQueryBuilderControlOwner::CheckDepth(const TznQueryBuilderControlOwner* owner) {
    if (!owner) throw std::invalid_argument("A model object needs its owner");
    if (owner->Depth + 1 > MaxModelDepth)
        throw EznModelError(
            FormatQBString(LoadQBString(qbsNestingTooDeep), {std::to_string(MaxModelDepth)}));
}

// Serials only grow and children are only appended at the end, so serials ascend along Children;
// FindMarked's binary search relies on this. PlaceInOwner caches the index for IndexOfChild.
void TznQueryBuilderControlOwner::AppendChild(std::unique_ptr<TznQueryBuilderControlOwner> child) {
    child->PlaceInOwner = Children.size();
    child->SerialInOwner = NextChildSerial++;
    Children.push_back(std::move(child));
}

void TznQueryBuilderControlOwner::AdoptChild(std::unique_ptr<TznQueryBuilderControlOwner> child) {
    TznQueryBuilderControlOwner* added = child.get();
    AppendChild(std::move(child));
    // Only a batch that propagated to children is joined; a non-propagating batch leaves the new
    // child alone.
    if (UpdateCount > 0 && UpdatePropagated) {
        // The parent's EndUpdate will end this batch, and the new object's change reaches the
        // parent inside it.
        added->BeginUpdate(true);
        // The child is updating now, so this only marks its change pending; its DoChanged then
        // reaches this owner when the child's batch ends.
        added->Changed();
    }
}

void TznQueryBuilderControlOwner::HandChildTo(TznQueryBuilderControlOwner* child,
                                              TznQueryBuilderControlOwner* newOwner) {
    // Null objects, and handing a child to its current owner, are ignored.
    if (!child || !newOwner || newOwner == this) return;
    const int index = IndexOfChild(child);
    if (index < 0) return;
    // Checked before anything moves, so a refusal leaves both owners as they were.
    CheckDepth(newOwner);
    // Children at or past OwedBelow have already been begun by this propagated batch; those below
    // it are still owed a late join and hold no open level.
    const bool owedHere = UpdateCount > 0 && UpdatePropagated && size_t(index) >= OwedBelow;
    std::unique_ptr<TznQueryBuilderControlOwner> moved = ExtractChild(size_t(index));
    moved->Owner = newOwner;
    // Depths follow the new place, level by level.
    std::vector<TznQueryBuilderControlOwner*> pending{moved.get()};
    while (!pending.empty()) {
        TznQueryBuilderControlOwner* object = pending.back();
        pending.pop_back();
        // Parents are popped before their children are pushed, so each object's owner already has
        // its new depth.
        object->Depth = object->Owner->Depth + 1;
        for (auto& grandChild : object->Children) pending.push_back(grandChild.get());
    }
    newOwner->AppendChild(std::move(moved));
    const bool joinsThere = newOwner->UpdateCount > 0 && newOwner->UpdatePropagated;
    // Keeps the child's open levels matching its new owner's batch: it begins one when it arrives
    // inside a batch without one, and ends its old one when it arrives outside any batch. That
    // EndUpdate may run DoChanged into the new owner.
    if (joinsThere && !owedHere)
        child->BeginUpdate(true);
    else if (owedHere && !joinsThere)
        child->EndUpdate();
}

void TznQueryBuilderControlOwner::PassEndingChild(TznQueryBuilderControlOwner* child,
                                                  TznQueryBuilderControlOwner* newOwner) {
    // Only for a child that still names this object as owner but has already left Children (one
    // being freed): its later Changed and proxy lookups then reach newOwner.
    if (!child || !newOwner || child->Owner != this || IndexOfChild(child) >= 0) return;
    child->Owner = newOwner;
}

void TznQueryBuilderControlOwner::FreeRoot(std::unique_ptr<TznQueryBuilderControlOwner> object) {
    if (!object) return;
    TFirstError error;
    try {
        // BeforeDestruction runs first; the object is deleted even if it threw, and the first
        // error is rethrown after the memory is gone.
        object->BeforeDestruction();
    } catch (...) {
        error.Catch();
    }
    object.reset();
    error.Rethrow();
}

void TznQueryBuilderControlOwner::Free() {
    // Ends this object through its owner; nothing of this object may be used after the call.
    if (!Owner) throw std::logic_error("A top model object ends through FreeRoot");
    Owner->FreeChild(this);
}

std::unique_ptr<TznQueryBuilderControlOwner> TznQueryBuilderControlOwner::ExtractChild(
    size_t index) {
    std::unique_ptr<TznQueryBuilderControlOwner> child = std::move(Children[index]);
    // Erasing shifts every later child down one place, so their cached places are renumbered
    // below.
    Children.erase(Children.begin() + std::ptrdiff_t(index));
    // Keeps OwedBelow counting the same remaining owed children. Example: OwedBelow 3, child at
    // index 1 leaves, so it becomes 2 and covers the former indexes 0 and 2.
    if (index < OwedBelow) --OwedBelow;
    for (size_t i = index; i < Children.size(); ++i) Children[i]->PlaceInOwner = i;
    return child;
}

void TznQueryBuilderControlOwner::FreeChild(TznQueryBuilderControlOwner* child) {
    const int index = IndexOfChild(child);
    if (index < 0) return;
    // Taken out of the list first, so no walk that the child's end starts (a datasource's
    // removal walk) finds or frees it a second time. That walk may free this object too, so
    // from here on only locals are used. A child owed to a late-joining batch joins it first,
    // so its end runs inside the batch as every other child's does.
    if (size_t(index) < OwedBelow) child->BeginUpdate(true);
    std::unique_ptr<TznQueryBuilderControlOwner> doomed = ExtractChild(size_t(index));
    TFirstError error;
    try {
        doomed->BeforeDestruction();
    } catch (...) {
        error.Catch();
    }
    // Deleted even after a failure, so the child never stays half-ended in the tree.
    doomed.reset();
    error.Rethrow();
}

void TznQueryBuilderControlOwner::BeforeDestruction() {
    // Set first, so DestroyControls skips SaveControlState for an object that is going.
    Destroying = true;
    TFirstError error;
    try {
        if (ControlsCreated) DestroyControls();
    } catch (...) {
        error.Catch();
    }
    // The children freed below include the proxies' sub-queries.
    for (TznSubSelectStatementProxy* proxy : SubQueryProxies) proxy->Detach();
    SubQueryProxies.clear();
    // A proxy of the owner that stands for this object keeps writing, as an empty statement.
    if (Owner)
        for (TznSubSelectStatementProxy* proxy : Owner->SubQueryProxies)
            if (proxy->SubQuery == this) proxy->SubQuery = nullptr;
    // FreeChild takes each child out of Children before ending it, even when its end throws, so
    // this loop always shrinks and ends.
    while (!Children.empty()) {
        try {
            FreeChild(Children.back().get());
        } catch (...) {
            error.Catch();
        }
    }
    // The control hears last, after every descendant has reported its own end.
    if (QueryBuilder) QueryBuilder->ModelObjectGone(this);
    error.Rethrow();
}

void TznQueryBuilderControlOwner::PrefetchForFree(
    const TznQueryBuilderControlOwner* next,
    const TznQueryBuilderControlOwner* afterNext) noexcept {
    // Only cache hints with no effect on behaviour; next must not be null, since its children are
    // read.
    if (afterNext) __builtin_prefetch(afterNext);
    for (const auto& child : next->Children) __builtin_prefetch(child.get());
}

TznQueryBuilderControlOwner* TznQueryBuilderControlOwner::GetChild(int index) const {
    // Out-of-range indexes throw EListError rather than returning null.
    if (index < 0 || index >= int(Children.size())) throw EListError(index);
    return Children[size_t(index)].get();
}

int TznQueryBuilderControlOwner::IndexOfChild(const TznQueryBuilderControlOwner* child) const {
    // Constant time: the cached place must match both the owner field and the slot, so an object
    // that left gives -1.
    if (!child || child->Owner != this) return -1;
    const std::size_t place = child->PlaceInOwner;
    return place < Children.size() && Children[place].get() == child ? int(place) : -1;
}

std::vector<TznQueryBuilderControlOwner::TChildMark> TznQueryBuilderControlOwner::MarkChildren()
    const {
    std::vector<TChildMark> marks;
    marks.reserve(Children.size());
    for (const auto& child : Children) marks.push_back({child->PlaceInOwner, child->SerialInOwner});
    return marks;
}

// Example: serials [4,7,9], mark {Place 2, Serial 9}; after the first child is freed the list is
// [7,9], place 2 is out of range, and the search over indexes 0..1 finds 9. Children added after
// the mark have larger serials and never match.
TznQueryBuilderControlOwner* TznQueryBuilderControlOwner::FindMarked(const TChildMark& mark) const {
    // Mostly the child is still where it was; otherwise only earlier children left, so it
    // stands no later than before.
    if (mark.Place < Children.size() && Children[mark.Place]->SerialInOwner == mark.Serial)
        return Children[mark.Place].get();
    const std::size_t end = std::min(mark.Place, Children.size());
    auto at = std::lower_bound(
        Children.begin(), Children.begin() + std::ptrdiff_t(end), mark.Serial,
        [](const auto& child, std::uint64_t serial) { return child->SerialInOwner < serial; });
    if (at == Children.begin() + std::ptrdiff_t(end) || (*at)->SerialInOwner != mark.Serial)
        return nullptr;
    return at->get();
}

// ---- change batching ----

void TznQueryBuilderControlOwner::BeginUpdate(bool propagate) {
    ++UpdateCount;
    // Children are begun once per batch, on the first propagating call; a batch opened without
    // propagation starts propagating at that point, and the outermost EndUpdate still ends them.
    if (propagate && !UpdatePropagated && UpdateCount > 0) {
        UpdatePropagated = true;
        for (auto& child : Children) child->BeginUpdate(true);
    }
}

void TznQueryBuilderControlOwner::BeginUpdateJoiningLate() {
    ++UpdateCount;
    // Children are not begun here; they are all marked owed and join when freed or at the
    // outermost EndUpdate, while children adopted later join at once.
    if (UpdatePropagated) return;
    UpdatePropagated = true;
    OwedBelow = Children.size();
}

void TznQueryBuilderControlOwner::EndUpdate() {
    TFirstError error;
    // Only the outermost level does work; inner levels just count down.
    if (UpdateCount == 1) {
        if (UpdatePropagated) {
            // Children still owed to a late-joining batch join now, so that each ends it below.
            for (size_t i = 0; i < OwedBelow; ++i) Children[i]->BeginUpdate(true);
            OwedBelow = 0;
            UpdatePropagated = false;
            // A child's DoChanged may add or free siblings: end the children that were there,
            // last first, skipping any that went meanwhile.
            const std::vector<TChildMark> ending = MarkChildren();
            for (size_t i = ending.size(); i-- > 0;) {
                TznQueryBuilderControlOwner* child = FindMarked(ending[i]);
                if (!child) continue;
                try {
                    child->EndUpdate();
                } catch (...) {
                    error.Catch();
                }
            }
        }
        // Runs after the children ended, so their changes, which only marked this object pending
        // while it was updating, fold into one DoChanged.
        if (ChangePending) {
            // A change asked for while DoChanged runs only marks pending again, and the mark
            // is dropped afterwards.
            try {
                DoChanged();
            } catch (...) {
                error.Catch();
            }
            ChangePending = false;
        }
    }
    --UpdateCount;
    // Reached by EndUpdate without a matching BeginUpdate: from 0 the counter drops to -1, the
    // outermost work is skipped, and the counter is set back to 0 before the throw.
    if (UpdateCount < 0) {
        // Unbalanced: reported, and the counter made usable again so that later batches work.
        UpdateCount = 0;
        throw EznModelError("error");
    }
    // Rethrown only after the counter has gone down, so a failing child or DoChanged leaves the
    // batch closed.
    error.Rethrow();
}

void TznQueryBuilderControlOwner::Changed() {
    // Inside a batch only the mark is set; the outermost EndUpdate runs DoChanged once.
    if (IsUpdating()) {
        ChangePending = true;
        return;
    }
    // Outside any batch the change is wrapped in a one-level batch that does not propagate, so
    // DoChanged runs at once through EndUpdate.
    BeginUpdate(false);
    ChangePending = true;
    EndUpdate();
}

void TznQueryBuilderControlOwner::DoChanged() {
    // Bubbles each change up the owners; a top object stops it.
    if (Owner) Owner->Changed();
}

// ---- controls ----

bool TznQueryBuilderControlOwner::CanCreateControls() { return Owner && Owner->ControlsCreated; }

std::unique_ptr<IznModelControl> TznQueryBuilderControlOwner::CreateControl(int) { return nullptr; }

std::unique_ptr<IznModelControl> TznQueryBuilderControlOwner::CreateControlFromFactory(int index) {
    // Headless, with no factory, every slot stays empty.
    if (!QueryBuilder || !QueryBuilder->GetControlFactory()) return nullptr;
    return QueryBuilder->GetControlFactory()->CreateControl(*this, index);
}

void TznQueryBuilderControlOwner::CreateControls() {
    if (ControlsCreated) return;
    const int count = GetControlCount();
    if (count > 0) {
        Controls.clear();
        // A slot may stay null; InitControl is still called for it, and only a made, visible
        // control is shown.
        Controls.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            Controls[size_t(i)] = CreateControl(i);
            InitControl(i);
            if (Controls[size_t(i)] && IsControlVisible(i)) Controls[size_t(i)]->SetVisible(true);
        }
    }
    // Set before the children are visited, so their CanCreateControls, which reads the owner's
    // flag, holds.
    ControlsCreated = true;
    for (const TChildMark& mark : MarkChildren())
        if (TznQueryBuilderControlOwner* child = FindMarked(mark)) child->CreateControls();
}

void TznQueryBuilderControlOwner::DestroyControls() {
    if (!ControlsCreated) return;
    DestroyingControls = true;
    TFirstError error;
    // Children's controls go before this object's own.
    for (auto& child : Children) {
        try {
            child->DestroyControls();
        } catch (...) {
            error.Catch();
        }
    }
    ControlsCreated = false;
    const size_t count = std::min(Controls.size(), size_t(std::max(GetControlCount(), 0)));
    for (size_t i = 0; i < count; ++i) {
        if (!Controls[i]) continue;
        // State is saved only when the controls go while the object stays, not during its
        // destruction.
        if (!Destroying) {
            try {
                SaveControlState(int(i));
            } catch (...) {
                error.Catch();
            }
        }
        // The handle frees its widget unless the toolkit is already destroying it.
        Controls[i].reset();
    }
    ClearControls();
    DestroyingControls = false;
    error.Rethrow();
}

void TznQueryBuilderControlOwner::ClearControls() {
    for (auto& control : Controls) control.reset();
    Controls.clear();
}

void TznQueryBuilderControlOwner::UpdateControls() {
    if (ControlsCreated)
        for (size_t i = 0; i < Controls.size(); ++i)
            if (Controls[i]) UpdateControl(int(i));
    // Children are always walked; each checks its own flag.
    for (auto& child : Children) child->UpdateControls();
}

IznModelControl* TznQueryBuilderControlOwner::GetControl(int index) const {
    if (index < 0 || size_t(index) >= Controls.size()) return nullptr;
    return Controls[size_t(index)].get();
}

// The slot is emptied but kept, so the other controls keep their indexes.
void TznQueryBuilderControlOwner::ControlGone(IznModelControl* control) {
    for (auto& c : Controls)
        if (c.get() == control) c.reset();
}

// ---- syntax tree ----

std::string TznQueryBuilderControlOwner::GetSQLText() { return SQLTextOf(BuildAST().get()); }

std::string TznQueryBuilderControlOwner::SQLTextOf(const TastNode* fragment) const {
    if (!fragment) return {};
    // The quoting option comes from the control; without a control names are written unquoted.
    return fragment->GetSQL(QueryBuilder && QueryBuilder->GetQuoteAllIdentifiers());
}

// ---- datasource removal ----

bool TznQueryBuilderControlOwner::RemoveDatasource(TznQueryBuilderControlOwner*) { return false; }

// A child answering true is freed by its owner, so true means the answering object itself must go;
// the base RemoveDatasource never claims it.
bool TznQueryBuilderControlOwner::RemoveDatasourceFromTree(
    TznQueryBuilderControlOwner* datasource) {
    TFirstError error;
    bool result = false;
    // One propagated batch, so all the freeing below ends in a single change of this object.
    BeginUpdate(true);
    try {
        if (RemoveDatasource(datasource)) {
            result = true;
        } else {
            for (size_t i = Children.size(); i-- > 0;) {
                // Freeing one child can start a removal walk that frees others, so the index may
                // already be past the end.
                if (i >= Children.size()) continue;
                TznQueryBuilderControlOwner* child = Children[i].get();
                if (child->RemoveDatasourceFromTree(datasource)) {
                    FreeChild(child);
                    // Inside the batch this only marks the change, and EndUpdate delivers it.
                    Changed();
                }
            }
        }
    } catch (...) {
        error.Catch();
    }
    try {
        // Runs even after a failure, keeping the batch balanced.
        EndUpdate();
    } catch (...) {
        error.Catch();
    }
    error.Rethrow();
    return result;
}

// ---- sub-queries inside expressions ----

void TznQueryBuilderControlOwner::LoadSubqueries(TastNode* node) {
    if (!node) return;
    TInternalSubqueriesLoader loader(this, node);
    node->ReplaceSubqueries(&loader, ProxyClassOf<TznSubSelectStatementProxy>());
}

// No duplicate check; UnregisterSubQueryProxy removes only the first match, and one missing from
// the list is ignored.
void TznQueryBuilderControlOwner::RegisterSubQueryProxy(TznSubSelectStatementProxy* proxy) {
    SubQueryProxies.push_back(proxy);
}

void TznQueryBuilderControlOwner::UnregisterSubQueryProxy(
    TznSubSelectStatementProxy* proxy) noexcept {
    auto it = std::find(SubQueryProxies.begin(), SubQueryProxies.end(), proxy);
    if (it != SubQueryProxies.end()) SubQueryProxies.erase(it);
}

void TznQueryBuilderControlOwner::GetSubQueryProxies(
    const TastNode* node, std::vector<TznSubSelectStatementProxy*>& list) {
    // Appends to list without clearing it first.
    for (TznSubSelectStatementProxy* proxy : SubQueryProxies)
        if (proxy->GetSourceNode() == node) list.push_back(proxy);
}

int TznQueryBuilderControlOwner::CountSubQueryProxies(const TastNode* node) const {
    return int(std::count_if(SubQueryProxies.begin(), SubQueryProxies.end(),
                             [node](auto* proxy) { return proxy->GetSourceNode() == node; }));
}

void TznQueryBuilderControlOwner::DropSubQueryProxies(const TastNode* node) {
    std::vector<TznSubSelectStatementProxy*> dropped;
    // Collected into a separate list first, because unregistering erases from SubQueryProxies.
    GetSubQueryProxies(node, dropped);
    TFirstError error;
    for (TznSubSelectStatementProxy* proxy : dropped) {
        // Taken before the proxy is detached; it is freed only while it is still a child of this
        // object.
        TznQueryBuilderControlOwner* subQuery = proxy->GetSubQuery();
        UnregisterSubQueryProxy(proxy);
        proxy->Detach();
        if (subQuery && IndexOfChild(subQuery) >= 0) {
            try {
                FreeChild(subQuery);
            } catch (...) {
                error.Catch();
            }
        }
    }
    error.Rethrow();
}

void TznQueryBuilderControlOwner::ShowSubQueryProxiesMenu(
    TznPoint screenPoint, const std::vector<TznSubSelectStatementProxy*>& list) {
    TznQueryBuilderBase* control = QueryBuilder;
    if (!control) return;
    control->ClearPopupMenu();
    const bool quoteAll = control->GetQuoteAllIdentifiers();
    for (TznSubSelectStatementProxy* proxy : list) {
        control->AddMenuItem(
            nullptr, AbbreviateCaption(proxy->GetSQL(quoteAll)),
            [control](TznMenuItem& item) {
                // An item for a proxy with no sub-query carries null and does nothing when
                // clicked.
                if (item.Object) control->SetActiveSubQuery(item.Object);
            },
            false, false, true, proxy->GetSubQuery());
    }
    control->AddAboutMenuItems();
    control->PopupMenuAt(screenPoint);
}

// ---- commands ----

void TznQueryBuilderControlOwner::EditProperties(TznFormPosition position) {
    TznQueryBuilderBase* control = QueryBuilder;
    TznBaseSyntaxProvider* syntax = control ? control->GetSyntaxProvider() : nullptr;
    if (!syntax) return;
    std::unique_ptr<TznQBPropertiesForm> form;
    // The dialect's own form class comes first; otherwise an SQL-92 dialect names a dialog kind
    // that the user-interface services make already placed.
    if (TznPropertiesFormClass formClass = syntax->GetPropertiesFormClass(this)) {
        form = formClass(this);
        if (form) control->GetUIServices().PlaceForm(*form, position);
    } else if (auto* sql92 = dynamic_cast<TznSQL92SyntaxProvider*>(syntax)) {
        // The dialect names a dialog kind; the user interface has the dialog.
        const TznPropertiesDialogKind kind = sql92->GetPropertiesDialogKind(GetModelObjectClass());
        if (kind != TznPropertiesDialogKind::None)
            form = control->GetUIServices().CreatePropertiesForm(kind, *this, position);
    }
    if (!form) return;
    // Changed is reported only when the form says the edit changed something.
    if (form->Edit(this, syntax)) Changed();
}

// ---- captions ----

std::string AbbreviateCaption(const std::string& text) {
    constexpr size_t limit = CaptionLength;
    // Characters, not bytes: a cut never splits a UTF-8 sequence.
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so only lead bytes count as characters.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The cut happens when a character beyond the limit starts: with a limit of 3, "abcd"
        // gives "abc ..." while "abc" comes back whole.
        if (chars == limit) return text.substr(0, i) + " ...";
        ++chars;
    }
    return text;
}
