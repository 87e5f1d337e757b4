// What the union navigation bar needs of a query's union structure, and the bar's rules over
// it. The bar sees members (union parts and bracketed groups) as opaque handles that one
// adapter (TznQueryNavModel, over the query model) hands out and alone interprets, so the
// widgets and rules stay apart from the model's classes. The drag-over and drop rules are pure
// functions here: which drops the bar takes and which of the model's moves a drop runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "designer/model/znQBServices.h"

// A union part or a bracketed group of one query; compared only, never read by the bar.
using TznNavMember = const void*;

// The union structure of one query and the commands the bar sends to it.
class IznUnionNavModel {
public:
    virtual ~IznUnionNavModel() = default;

    // ---- structure ----
    // The query itself: the root group, whose brackets are never shown.
    virtual TznNavMember GetRoot() const = 0;
    virtual bool IsGroup(TznNavMember member) const = 0;
    // None for the root.
    virtual TznNavMember GetParentGroup(TznNavMember member) const = 0;
    virtual int GetMemberCount(TznNavMember group) const = 0;
    virtual TznNavMember GetMember(TznNavMember group, int index) const = 0;

    // ---- union operator ----
    // Whether the member keeps a union-operator node (a glyph is possible at all).
    virtual bool HasOperatorNode(TznNavMember member) const = 0;
    // The operator keyword as parsed ("Union", "except") and its ALL flag.
    virtual std::string GetOperatorText(TznNavMember member) const = 0;
    virtual bool GetOperatorAll(TznNavMember member) const = 0;
    // The operator written as one line ("Union All"): what the glyph and its menu compare.
    virtual std::string GetOperatorSQL(TznNavMember member) const = 0;
    // The handler of the glyph menu's entries: sets the operator from the entry's caption.
    virtual void UnionOperatorClick(TznNavMember member, const std::string& caption) = 0;
    virtual TznBaseSyntaxProvider* GetSyntaxProvider() const = 0;

    // ---- moves (see the model's operations of the same names) ----
    virtual void InsertBefore(TznNavMember target, TznNavMember member) = 0;
    virtual void InsertAfter(TznNavMember target, TznNavMember member) = 0;
    virtual void TakeInAtStart(TznNavMember group, TznNavMember member) = 0;
    virtual void TakeInAtEnd(TznNavMember group, TznNavMember member) = 0;
    virtual void ReleaseBefore(TznNavMember group, TznNavMember member) = 0;
    virtual void ReleaseAfter(TznNavMember group, TznNavMember member) = 0;
    // Runs moves as one edit of the structure: the model announces its change once, at the end.
    virtual void RunMoves(const std::function<void()>& moves) { moves(); }

    // ---- parts ----
    virtual TznNavMember GetActivePart() const = 0;
    virtual void SetActivePart(TznNavMember part) = 0;
    // The part's properties dialog, centred on the main window.
    virtual void EditPart(TznNavMember part) = 0;

    // ---- menus ----
    // The menus fill the control's shared menu and give it; nullptr when there is none.
    enum class TMenuKind { Part, Group, LeftBracket, RightBracket };
    virtual TznPopupMenu* GetMenu(TMenuKind kind, TznNavMember member) = 0;
    // The shared menu the glyph fills, and the closing about entries.
    virtual TznPopupMenu& GetSharedMenu() = 0;
    virtual void AddAboutMenuItems() = 0;
    virtual void PopupMenu(TznPopupMenu& menu, TznPoint screenPoint) = 0;
};

// Every member in visual order; a group stands twice, at its "(" and at its ")".
std::vector<TznNavMember> FlattenUnionItems(const IznUnionNavModel& model, TznNavMember group);

// The bar's items, as sources and targets of drags.
enum class TznNavItemKind { Button, LeftBracket, RightBracket, Other };
struct TznNavItem {
    TznNavItemKind Kind = TznNavItemKind::Other;
    TznNavMember Member = nullptr;  // the button's part or the bracket's group
    friend bool operator==(const TznNavItem&, const TznNavItem&) = default;
};

// Whether target takes a drag of source.
bool NavAcceptsDrop(const IznUnionNavModel& model, TznNavItem target, TznNavItem source);

// The move a drop runs. Group is the group of the bracket moves or the target of the inserts;
// Member is what moves. MoveInAtStart/End put Member into Group as its first or last member.
enum class TznNavMoveKind {
    None,
    InsertBefore,
    InsertAfter,
    TakeInAtStart,
    TakeInAtEnd,
    ReleaseBefore,
    ReleaseAfter,
    MoveInAtStart,
    MoveInAtEnd,
};
struct TznNavMove {
    TznNavMoveKind Kind = TznNavMoveKind::None;
    TznNavMember Group = nullptr;
    TznNavMember Member = nullptr;
    friend bool operator==(const TznNavMove&, const TznNavMove&) = default;
};

// The move of a drop of source on target; None for a drop on itself or from elsewhere.
TznNavMove NavDropMove(const IznUnionNavModel& model, TznNavItem target, TznNavItem source);
// Runs a move as one batch of the model's moves.
void RunNavMove(IznUnionNavModel& model, const TznNavMove& move);
