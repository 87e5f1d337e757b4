// The seams between the query model and whatever shows it. The model makes, shows and frees
// its visual controls, pops up menus, runs property dialogs and posts deferred work only
// through the small interfaces here; the widget layer implements them with Qt, and without
// them the model runs headless: no controls, menus kept as data, deferred work queued until
// the caller runs it (TznHeadlessUIServices).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/znSQL92SynProvider.h"
#include "sqlengine/znPropertyDialog.h"

class TznQueryBuilderControlOwner;

// A point in pixels; screen or client coordinates as each caller says.
struct TznPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TznPoint&, const TznPoint&) = default;
};

// Where a property dialog opens.
enum class TznFormPosition {
    poDesigned,
    poDefault,
    poScreenCenter,
    poMainFormCenter,
    poOwnerFormCenter,
};

// One visual control of a model object (a query tab, a union-part panel, a datasource window,
// a link line, the criteria grid). The model owns the handle; the widget behind it may go
// first (its window closed by the toolkit), so an implementation holds the widget weakly.
// Destroying the handle frees the widget unless the widget is already being destroyed.
class IznModelControl {
public:
    virtual ~IznModelControl() = default;
    // Shows or hides the widget.
    virtual void SetVisible(bool visible) = 0;
    // True while (or after) the toolkit destroys the widget on its own.
    virtual bool IsBeingDestroyed() const { return false; }
    // Repaints the widget (its caption or its line changed).
    virtual void Repaint() {}
};

// Makes the controls of model objects. The widget layer registers one with the query builder;
// with none registered the model makes no controls. An implementation picks the widget by the
// owner's class and the index (each model class documents what its indexes mean) and may
// return nullptr for an index that has no widget.
class IznControlFactory {
public:
    virtual ~IznControlFactory() = default;
    virtual std::unique_ptr<IznModelControl> CreateControl(TznQueryBuilderControlOwner& owner,
                                                           int index) = 0;
};

class TznMenuItem;
using TznMenuClick = std::function<void(TznMenuItem& item)>;

// A menu entry as plain data: the widget layer turns a menu into toolkit menus when it pops it
// up and calls Click when the user picks an entry. The carried model object is not owned; the
// query builder clears it when the object goes.
class TznMenuItem {
public:
    std::string Caption;  // "-" makes a separator
    bool Default = false;
    bool Checked = false;
    bool Enabled = true;
    TznQueryBuilderControlOwner* Object = nullptr;
    TznMenuClick OnClick;
    std::vector<std::unique_ptr<TznMenuItem>> Items;  // sub-menu entries, owned
    TznMenuItem* Parent = nullptr;

    bool IsSeparator() const { return Caption == "-"; }
    // Runs the handler of an enabled entry that has one; a disabled entry does nothing.
    void Click();
};

// The shared popup menu of a query builder, as data. Every designer control that shows a
// context menu empties it, fills it and ends it with the about items each time.
class TznPopupMenu {
public:
    // Deletes every root entry, last first.
    void Clear();
    // Adds an entry under parent, or at the root when parent is nullptr, and gives it.
    TznMenuItem* Add(TznMenuItem* parent, std::string caption, TznMenuClick onClick, bool isDefault,
                     bool checked, bool enabled, TznQueryBuilderControlOwner* object);
    const std::vector<std::unique_ptr<TznMenuItem>>& Items() const { return Roots; }
    std::size_t Count() const { return Roots.size(); }
    TznMenuItem* Item(std::size_t index) const {
        return index < Roots.size() ? Roots[index].get() : nullptr;
    }
    // Clears the object reference of every entry that carries object.
    void ForgetObject(const TznQueryBuilderControlOwner* object);

private:
    std::vector<std::unique_ptr<TznMenuItem>> Roots;
};

// What the model asks of the user interface besides controls.
class IznUIServices {
public:
    virtual ~IznUIServices() = default;
    // Pops the menu up at a point in screen coordinates. The menu stays alive and unchanged
    // until the next request for a menu, so a non-blocking implementation may read it later.
    virtual void PopupMenu(TznPopupMenu& menu, TznPoint screenPoint) = 0;
    // The dialog of a kind for an object (the widget layer maps kinds to its dialogs), placed
    // at position; nullptr when it has none for that kind.
    virtual std::unique_ptr<TznQBPropertiesForm> CreatePropertiesForm(
        TznPropertiesDialogKind kind, TznQueryBuilderControlOwner& object,
        TznFormPosition position) = 0;
    // Places a dialog that the syntax provider made itself.
    virtual void PlaceForm(TznQBPropertiesForm& form, TznFormPosition position) = 0;
    // Runs work later, from the event loop, never inside the call. Work is posted by an object
    // that may be gone when it runs, so the work checks that itself.
    virtual void PostDeferred(std::function<void()> work) = 0;
    // The busy cursor; calls nest.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
    // Shows the about box.
    virtual void ShowAbout() = 0;
};

// The services of a query builder with no user interface: menus and dialog requests are
// recorded, deferred work waits in a queue until RunDeferred.
class TznHeadlessUIServices : public IznUIServices {
public:
    void PopupMenu(TznPopupMenu& menu, TznPoint screenPoint) override;
    std::unique_ptr<TznQBPropertiesForm> CreatePropertiesForm(TznPropertiesDialogKind kind,
                                                              TznQueryBuilderControlOwner& object,
                                                              TznFormPosition position) override;
    void PlaceForm(TznQBPropertiesForm&, TznFormPosition position) override {
        LastFormPosition = position;
    }
    void PostDeferred(std::function<void()> work) override;
    void BeginBusy() override { ++BusyDepth; }
    void EndBusy() override {
        if (BusyDepth > 0) --BusyDepth;
    }
    void ShowAbout() override { ++AboutShown; }

    // Runs the queued work in posting order, including work posted meanwhile; returns how many
    // ran. When one throws, it is dropped, the rest stays queued and the exception propagates.
    int RunDeferred();
    std::size_t PendingDeferred() const { return Deferred.size(); }

    // Dialogs are made by this hook when set (tests put a scripted dialog here).
    std::function<std::unique_ptr<TznQBPropertiesForm>(TznPropertiesDialogKind,
                                                       TznQueryBuilderControlOwner&)>
        FormMaker;

    int PopupCount = 0;
    TznPoint LastPopupPoint;
    TznPopupMenu* LastPopupMenu = nullptr;
    TznFormPosition LastFormPosition = TznFormPosition::poDesigned;
    int BusyDepth = 0;
    int AboutShown = 0;

private:
    std::deque<std::function<void()>> Deferred;
};
