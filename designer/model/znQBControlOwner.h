// The base of every query model object. The model is a tree that mirrors one SELECT
// statement; each object owns its children, batches its change notifications and passes each
// change to its parent once per batch, makes its visual controls through the query builder's
// control factory in a fixed order of hooks, builds a syntax-tree fragment for its part of the
// statement, and keeps the sub-queries found inside the expressions it holds.
//
// Lifetime: an object is made by Create (which links it to its parent) and ends by Free (or
// Delete), which runs the explicit BeforeDestruction step (controls destroyed, children freed
// last first, the query builder told) and then lets the parent drop it. The C++ destructor
// holds no model logic.
//
// Depth: walks over the tree (batches, controls, destruction) recurse once per level. The tree
// mirrors a statement whose nesting the parser caps at 256 levels, and each level of the
// statement adds a handful of model levels; Create refuses an object deeper than
// MaxModelDepth, so no walk goes deeper than that whatever the input.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "designer/model/znQBServices.h"
#include "designer/model/znSQL92SynProvider.h"
#include "sqlengine/znAST.h"
#include "sqlengine/znNodePool.h"

class TznQueryBuilderBase;
class TznSubSelectStatementProxy;

// The context of the sub-query walk of LoadSubqueries: who loads and which node is walked.
class TInternalSubqueriesLoader {
public:
    TInternalSubqueriesLoader(TznQueryBuilderControlOwner* owner, TastNode* node)
        : Owner(owner), Node(node) {}
    TznQueryBuilderControlOwner* Owner;  // not owned
    TastNode* Node;                      // not owned
};

// Raised by an unbalanced EndUpdate; the message is "error".
class EznModelError : public std::runtime_error {
public:
    explicit EznModelError(const std::string& message) : std::runtime_error(message) {}
};

class TznQueryBuilderControlOwner {
public:
    // Nesting of model objects Create allows (see the file comment).
    static constexpr int MaxModelDepth = 2048;

    virtual ~TznQueryBuilderControlOwner();
    TznQueryBuilderControlOwner(const TznQueryBuilderControlOwner&) = delete;
    // Model objects come and go by the thousand with the syntax-tree nodes they hold; the node
    // pool serves them too, so freeing a large model does not walk the general allocator's
    // free lists (nor merge its chunks) once per object.
    static void* operator new(std::size_t size) { return znpool::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept {
        znpool::Release(block, size);
    }
    TznQueryBuilderControlOwner& operator=(const TznQueryBuilderControlOwner&) = delete;

    // Makes a T owned by owner and kept at the end of its children. When the owner is inside a
    // propagated batch, the new object joins it (its own BeginUpdate, then Changed), so the
    // owner's EndUpdate ends it. T's constructor takes the owner first.
    template <class T, class... Args>
    static T* Create(TznQueryBuilderControlOwner* owner, Args&&... args) {
        static_assert(std::is_base_of_v<TznQueryBuilderControlOwner, T>);
        CheckDepth(owner);
        auto object = std::unique_ptr<T>(new T(owner, std::forward<Args>(args)...));
        T* result = object.get();
        owner->AdoptChild(std::move(object));
        return result;
    }
    // Makes a top object: owned by the caller (the main query is owned by the query builder).
    template <class T, class... Args>
    static std::unique_ptr<T> CreateRoot(TznQueryBuilderBase* queryBuilder, Args&&... args) {
        static_assert(std::is_base_of_v<TznQueryBuilderControlOwner, T>);
        return std::unique_ptr<T>(new T(queryBuilder, std::forward<Args>(args)...));
    }
    // Ends a top object made by CreateRoot: BeforeDestruction, then delete.
    static void FreeRoot(std::unique_ptr<TznQueryBuilderControlOwner> object);

    // Ends this object: BeforeDestruction, then the parent drops it. Not for top objects.
    void Free();

    // ---- owner chain ----
    TznQueryBuilderControlOwner* GetOwner() const { return Owner; }
    TznQueryBuilderBase* GetQueryBuilder() const { return QueryBuilder; }
    // The union part this object belongs to (a model object of class UnionSubQuery), or none.
    TznQueryBuilderControlOwner* GetUnionSubQuery() const { return UnionSubQuery; }
    int GetDepth() const { return Depth; }

    TznQueryBuilderControlOwner* GetChild(int index) const;
    int GetChildCount() const { return int(Children.size()); }
    // The child's place among the children, or -1 when child is not one of them (nullptr
    // included). child must be a live object.
    int IndexOfChild(const TznQueryBuilderControlOwner* child) const;

    // The class the syntax provider tells this object apart by (its property dialog).
    virtual TznModelObjectClass GetModelObjectClass() const { return TznModelObjectClass::Other; }

    // ---- change batching ----
    // Opens a batch. With propagate, the first propagated BeginUpdate of a batch opens one on
    // every child too, so that their changes wait for this object's EndUpdate.
    void BeginUpdate(bool propagate = false);
    // Closes a level; the outermost ends the children's batches (last child first) and then
    // runs DoChanged once when a change is pending. Counters and pending marks are reset also
    // when a step throws, and the exception then propagates. Raises "error" when unbalanced.
    void EndUpdate();
    bool IsUpdating() const { return UpdateCount > 0; }
    // Records a change: kept while updating, otherwise announced at once through DoChanged.
    void Changed();
    int GetUpdateCount() const { return UpdateCount; }
    bool IsUpdatePropagated() const { return UpdatePropagated; }
    bool IsChangePending() const { return ChangePending; }
    bool IsDestroying() const { return Destroying; }

    // ---- controls ----
    // Whether this object may make its controls now: true when the owner is a model object
    // whose controls exist.
    virtual bool CanCreateControls();
    // Makes the controls when they do not exist: for each index CreateControl, InitControl and,
    // when IsControlVisible, shown; then the children's controls, in child order.
    virtual void CreateControls();
    // Frees the controls when they exist: children first, then this object's controls, each
    // after SaveControlState unless this object is being destroyed.
    virtual void DestroyControls();
    // UpdateControl for every existing control, then the children, in child order.
    void UpdateControls();
    // The control at index, or nullptr when there is none (index out of range included).
    IznModelControl* GetControl(int index) const;
    bool AreControlsCreated() const { return ControlsCreated; }
    bool IsDestroyingControls() const { return DestroyingControls; }
    // The widget layer calls this when the toolkit destroyed a control on its own, so the
    // model drops its handle without freeing the widget again.
    void ControlGone(IznModelControl* control);

    // ---- syntax tree ----
    // A new fragment for this object's part of the statement, owned by the caller; none here.
    virtual std::unique_ptr<TastNode> BuildAST() { return nullptr; }
    // Appends the syntax-tree nodes this object keeps; none here.
    virtual void GetASTNodes(std::vector<TastNode*>&) {}
    // The fragment in one line with the query builder's QuoteAllIdentifiers; empty without one.
    std::string GetSQLText();

    // ---- datasource removal ----
    // True tells the caller to free this object because it depends on the removed datasource.
    virtual bool RemoveDatasource(TznQueryBuilderControlOwner* datasource);
    // Inside a propagated batch of this object: true at once when this object depends on the
    // datasource; otherwise each child (last first) whose walk answers true is freed; false.
    bool RemoveDatasourceFromTree(TznQueryBuilderControlOwner* datasource);

    // ---- sub-queries inside expressions ----
    // Replaces every nested SELECT under node by a proxy whose sub-query this object owns.
    virtual void LoadSubqueries(TastNode* node);
    // Appends, in registration order, the proxies registered for node; counts them.
    void GetSubQueryProxies(const TastNode* node, std::vector<TznSubSelectStatementProxy*>& list);
    int CountSubQueryProxies(const TastNode* node) const;
    // Frees the sub-queries of the proxies registered for node and unregisters them. An
    // object that discards an expression calls this first, so no tab outlives its expression.
    void DropSubQueryProxies(const TastNode* node);
    // Fills the shared popup menu with one entry per proxy (the sub-query's text, cut like a
    // tab caption, carrying the proxy's sub-query), the about items, and pops it up.
    void ShowSubQueryProxiesMenu(TznPoint screenPoint,
                                 const std::vector<TznSubSelectStatementProxy*>& list);
    const std::vector<TznSubSelectStatementProxy*>& GetAllSubQueryProxies() const {
        return SubQueryProxies;
    }

    // ---- commands ----
    // Frees the object; the target of the "Remove" menu commands.
    virtual void Delete() { Free(); }
    // The property dialog of this object, when the syntax provider or the user interface has
    // one: runs it and announces a change when it ends with OK.
    virtual void EditProperties(TznFormPosition position);
    // EditProperties at the centre of the main window.
    void Edit() { EditProperties(TznFormPosition::poMainFormCenter); }
    // Fills the query builder's shared menu with this object's commands and gives it; none.
    virtual TznPopupMenu* GetPopupMenu() { return nullptr; }

protected:
    // Owner is a model object (never nullptr; use Create) or, for a top object, the query
    // builder (may be nullptr: a model with no control, as tests use it).
    explicit TznQueryBuilderControlOwner(TznQueryBuilderControlOwner* owner);
    explicit TznQueryBuilderControlOwner(TznQueryBuilderBase* queryBuilder);
    // A fragment of this object in one line, as GetSQLText writes it; empty for none.
    std::string SQLTextOf(const TastNode* fragment) const;

    // The explicit end of an object's life, run by Free and FreeRoot before deletion: controls
    // destroyed, proxies unregistered, children freed last first, the query builder told. An
    // override does its own work first and then calls the inherited one.
    virtual void BeforeDestruction();

    // ---- control hooks (see CreateControls / DestroyControls) ----
    // The control for index; none here. Overrides usually call CreateControlFromFactory.
    virtual std::unique_ptr<IznModelControl> CreateControl(int index);
    // Called before control index is freed, so the model keeps what the user did to it.
    virtual void SaveControlState(int) {}
    // Called right after control index was made.
    virtual void InitControl(int) {}
    // Called by UpdateControls for each existing control.
    virtual void UpdateControl(int) {}
    // A new control is shown only when this answers true.
    virtual bool IsControlVisible(int) { return true; }
    virtual int GetControlCount() { return 0; }
    // The change announcement: the base calls the owner's Changed when the owner is a model
    // object. An override forwards through the inherited DoChanged.
    virtual void DoChanged();

    // The registered factory's control for index; nullptr without a factory.
    std::unique_ptr<IznModelControl> CreateControlFromFactory(int index);

    // Opens a batch like BeginUpdate(true), except that the children there now join it one by
    // one: each just before it is freed, and those still here when the batch ends then (one
    // handed over meanwhile owes nothing here). For an edit that frees most children: each
    // joins while its memory is fetched for its end anyway, not in a walk over the whole tree
    // first. Until it joins, a child's own changes are announced at once (to this object,
    // which keeps them for its EndUpdate).
    void BeginUpdateJoiningLate();

    // Hands a child over to another model object of the same union part, which owns it from
    // then on (a dissolving datasource group gives its member to the group above). The
    // child's open batch levels follow: it leaves the old owner's propagated batch and joins
    // the new owner's.
    void HandChildTo(TznQueryBuilderControlOwner* child, TznQueryBuilderControlOwner* newOwner);
    // A child this object has let go of while it ends (FreeChild takes it out first) counts
    // newOwner as its owner from then on, for this object may end before the child's end is
    // over. Nothing happens to a child this object still holds or another object owns.
    void PassEndingChild(TznQueryBuilderControlOwner* child, TznQueryBuilderControlOwner* newOwner);

    // The proxy registry, kept by the proxies themselves.
    friend class TznSubSelectStatementProxy;
    // The control's sub-query list marks its members here.
    friend class TznQueryBuilderBase;
    void RegisterSubQueryProxy(TznSubSelectStatementProxy* proxy);
    void UnregisterSubQueryProxy(TznSubSelectStatementProxy* proxy) noexcept;

    // Freeing an object first touches it and its children, each a miss in a large model: a
    // loop about to free a long run of siblings (a union's parts) has the next ones fetched
    // meanwhile (next's children, and the object after it).
    static void PrefetchForFree(const TznQueryBuilderControlOwner* next,
                                const TznQueryBuilderControlOwner* afterNext) noexcept;

private:
    // A child as a walk remembers it: its serial finds it again, or tells that it went, without
    // touching an object that may have been freed meanwhile.
    struct TChildMark {
        std::size_t Place;
        std::uint64_t Serial;
    };
    std::vector<TChildMark> MarkChildren() const;
    // The child the mark stands for, or nullptr when it is no longer a child of this object.
    TznQueryBuilderControlOwner* FindMarked(const TChildMark& mark) const;

    static void CheckDepth(const TznQueryBuilderControlOwner* owner);
    void AdoptChild(std::unique_ptr<TznQueryBuilderControlOwner> child);
    // Puts child at the end of the children with the next serial.
    void AppendChild(std::unique_ptr<TznQueryBuilderControlOwner> child);
    // Frees a child (BeforeDestruction, then dropped from the list).
    void FreeChild(TznQueryBuilderControlOwner* child);
    // Takes the child out of the list, the later ones moving up a place.
    std::unique_ptr<TznQueryBuilderControlOwner> ExtractChild(std::size_t index);
    void ClearControls();

    TznQueryBuilderControlOwner* Owner = nullptr;
    znpool::TVector<std::unique_ptr<TznQueryBuilderControlOwner>> Children;
    // Each object keeps its own place in its owner's Children, so an owner of many objects
    // finds, frees and ends them without a search or a shared index to update. Serials grow
    // along Children (children join only at the end), so a walk finds a remembered child again
    // by a binary search when its place moved.
    std::size_t PlaceInOwner = 0;
    std::uint64_t SerialInOwner = 0;
    std::uint64_t NextChildSerial = 0;
    // Children at places below this one have not yet joined this object's propagated batch
    // (BeginUpdateJoiningLate).
    std::size_t OwedBelow = 0;
    TznQueryBuilderBase* QueryBuilder = nullptr;
    TznQueryBuilderControlOwner* UnionSubQuery = nullptr;
    std::vector<std::unique_ptr<IznModelControl>> Controls;
    std::vector<TznSubSelectStatementProxy*> SubQueryProxies;  // not owned
    int UpdateCount = 0;
    int Depth = 0;
    // The flags together: a large model holds thousands of these objects.
    // Listed in the query builder's sub-query list: the end of every other object skips the
    // list without a look-up.
    bool ListedAsSubQuery = false;
    bool ControlsCreated = false;
    bool DestroyingControls = false;
    bool UpdatePropagated = false;
    bool ChangePending = false;
    bool InDoChanged = false;
    bool Destroying = false;
};

// Runs step and keeps its exception in error unless error holds an earlier one, so that the
// steps of a teardown or a batch all run and the first failure is the one reported.
template <class Step>
void RunKeepingFirstError(std::exception_ptr& error, Step&& step) noexcept {
    try {
        step();
    } catch (...) {
        if (!error) error = std::current_exception();
    }
}

// Runs body inside BeginUpdate(propagate)/EndUpdate of object; the batch is closed also when
// body throws, and body's exception wins.
template <class Body>
void InBatch(TznQueryBuilderControlOwner& object, bool propagate, Body&& body) {
    object.BeginUpdate(propagate);
    std::exception_ptr error;
    RunKeepingFirstError(error, body);
    RunKeepingFirstError(error, [&] { object.EndUpdate(); });
    if (error) std::rethrow_exception(error);
}

// Removes the last occurrence of item from an ordered list. Objects leave such lists mostly in
// the reverse of the order they joined (a batch frees from the end), so the search from the end
// keeps freeing n of them linear. False when item is not listed.
template <class T>
bool EraseLast(std::vector<T*>& list, const T* item) {
    for (std::size_t i = list.size(); i-- > 0;)
        if (list[i] == item) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            return true;
        }
    return false;
}

// A tab caption or menu caption made from a one-line text: longer than CaptionLength (25)
// characters, it is cut to its first 25 followed by " ...".
constexpr std::size_t CaptionLength = 25;
std::string AbbreviateCaption(const std::string& text);
