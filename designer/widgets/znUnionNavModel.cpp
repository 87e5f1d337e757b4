// The navigation bar's view of a union structure: visual order and the drag rules of buttons
// and brackets.
#include "designer/widgets/znUnionNavModel.h"

namespace {

// Linear scan of the group's direct members only, so a member nested deeper is not found. A null
// group or a member that is not a direct child gives -1.
int IndexIn(const IznUnionNavModel& model, TznNavMember group, TznNavMember member) {
    if (!group) return -1;
    const int count = model.GetMemberCount(group);
    for (int i = 0; i < count; ++i)
        if (model.GetMember(group, i) == member) return i;
    return -1;
}

// The occurrence-th position of member in visual order (a group stands twice), or -1.
int PositionOf(const std::vector<TznNavMember>& flat, TznNavMember member, int occurrence = 1) {
    // occurrence counts down only on matches. Occurrence 2 of a group finds its ")": in flat {A,
    // G, B, G}, PositionOf(G, 2) is 3.
    for (size_t i = 0; i < flat.size(); ++i)
        if (flat[i] == member && --occurrence == 0) return static_cast<int>(i);
    return -1;
}

// The same ordering by position in visual order that the Part's drops compare.
bool ComesBefore(const std::vector<TznNavMember>& flat, TznNavMember a, int aOccurrence,
                 TznNavMember b) {
    // A member absent from flat gets -1, which orders before every found position.
    return PositionOf(flat, a, aOccurrence) < PositionOf(flat, b);
}

// The bracket moves are the same for every target: the target's member is M, whose group is G.
TznNavMove BracketDrop(const IznUnionNavModel& model, TznNavMember member, TznNavMember group,
                       TznNavItem source) {
    // h is the dragged bracket's group. When h is the target's own group, the bracket passes over
    // the target, which leaves the group. Otherwise the group reaches out and takes the target in,
    // at the side of the bracket. A button source gives None.
    const TznNavMember h = source.Member;
    if (source.Kind == TznNavItemKind::LeftBracket)
        return h == group ? TznNavMove{TznNavMoveKind::ReleaseBefore, h, member}
                          : TznNavMove{TznNavMoveKind::TakeInAtStart, h, member};
    if (source.Kind == TznNavItemKind::RightBracket)
        return h == group ? TznNavMove{TznNavMoveKind::ReleaseAfter, h, member}
                          : TznNavMove{TznNavMoveKind::TakeInAtEnd, h, member};
    (void)model;
    return {};
}

}  // namespace

// Walks the tree depth-first. The root is never emitted, so its brackets never appear. Example:
// root {A, G{B}, C} gives A, G, B, G, C.
std::vector<TznNavMember> FlattenUnionItems(const IznUnionNavModel& model, TznNavMember group) {
    std::vector<TznNavMember> result;
    // Explicit stack: nesting is the statement's.
    struct TLevel {
        TznNavMember Group;
        int Next;
    };
    std::vector<TLevel> stack{{group, 0}};
    while (!stack.empty()) {
        TLevel& top = stack.back();
        // A finished level is popped. Only a nested group is pushed to result a second time,
        // because the root's pop leaves the stack empty.
        if (top.Next >= model.GetMemberCount(top.Group)) {
            const TznNavMember done = top.Group;
            stack.pop_back();
            if (!stack.empty()) result.push_back(done);  // the group again, at its ")"
            continue;
        }
        // Next is advanced before the push_back below, which may reallocate the stack and leave
        // top dangling.
        const TznNavMember member = model.GetMember(top.Group, top.Next++);
        result.push_back(member);
        if (model.IsGroup(member)) stack.push_back({member, 0});
    }
    return result;
}

bool NavAcceptsDrop(const IznUnionNavModel& model, TznNavItem target, TznNavItem source) {
    // Items with no member, such as Other items, never take a drop.
    if (!target.Member || !source.Member) return false;
    const TznNavMember h = source.Member;
    switch (target.Kind) {
        case TznNavItemKind::Button: {
            const TznNavMember g = model.GetParentGroup(target.Member);
            // Button onto button is always accepted, across groups too.
            if (source.Kind == TznNavItemKind::Button) return true;
            if (source.Kind != TznNavItemKind::LeftBracket &&
                source.Kind != TznNavItemKind::RightBracket)
                return false;
            // A bracket of the button's own group is accepted: the button is released from it.
            if (h == g) return true;
            if (model.GetParentGroup(h) != g) return false;
            const int p = IndexIn(model, g, target.Member);
            const int at = IndexIn(model, g, h);
            // The dragged group must be a sibling of the button. A "(" is accepted from a group
            // standing after the button, a ")" from one before it. Example: siblings {P, H} give
            // p=0 and at=1, so H's "(" onto P is accepted.
            return source.Kind == TznNavItemKind::LeftBracket ? at > p : at < p;
        }
        case TznNavItemKind::LeftBracket:
        case TznNavItemKind::RightBracket: {
            const TznNavMember g = target.Member;
            const TznNavMember f = model.GetParentGroup(g);
            // A drop on itself is accepted here, though NavDropMove turns it into None.
            if (source == target || source.Kind == TznNavItemKind::Button) return true;
            if (source.Kind == target.Kind) {
                // Another bracket of the same side: a sibling group, the Part's order of the two.
                if (h == g || model.GetParentGroup(h) != f) return false;
                const int mine = IndexIn(model, f, g);
                const int theirs = IndexIn(model, f, h);
                // A "(" target accepts a sibling group standing after it, a ")" target one
                // standing before it.
                return target.Kind == TznNavItemKind::LeftBracket ? mine < theirs : theirs < mine;
            }
            if (source.Kind == TznNavItemKind::LeftBracket ||
                source.Kind == TznNavItemKind::RightBracket)
                return h == f;
            return false;
        }
        case TznNavItemKind::Other:
            break;
    }
    return false;
}

TznNavMove NavDropMove(const IznUnionNavModel& model, TznNavItem target, TznNavItem source) {
    // A null member or a drop of an item on itself gives None.
    if (!target.Member || !source.Member || source == target) return {};
    const TznNavMember root = model.GetRoot();
    switch (target.Kind) {
        case TznNavItemKind::Button: {
            const TznNavMember p = target.Member;
            if (source.Kind == TznNavItemKind::Button) {
                const std::vector<TznNavMember> flat = FlattenUnionItems(model, root);
                // Example: in visual order A B C, dragging C onto A gives InsertBefore A, and
                // dragging A onto C gives InsertAfter C.
                return ComesBefore(flat, p, 1, source.Member)
                           ? TznNavMove{TznNavMoveKind::InsertBefore, p, source.Member}
                           : TznNavMove{TznNavMoveKind::InsertAfter, p, source.Member};
            }
            return BracketDrop(model, p, model.GetParentGroup(p), source);
        }
        case TznNavItemKind::LeftBracket:
        case TznNavItemKind::RightBracket: {
            const TznNavMember g = target.Member;
            if (source.Kind == TznNavItemKind::Button) {
                const std::vector<TznNavMember> flat = FlattenUnionItems(model, root);
                // A button from after the "(" (inside the group or beyond it) moves in at the
                // start. A button from before it is inserted ahead of the group.
                if (target.Kind == TznNavItemKind::LeftBracket)
                    return ComesBefore(flat, g, 1, source.Member)
                               ? TznNavMove{TznNavMoveKind::InsertBefore, g, source.Member}
                               : TznNavMove{TznNavMoveKind::MoveInAtStart, g, source.Member};
                // Compares against the group's ")" occurrence. A button from after the ")" moves
                // in at the end; any other button is placed after the group.
                return ComesBefore(flat, g, 2, source.Member)
                           ? TznNavMove{TznNavMoveKind::MoveInAtEnd, g, source.Member}
                           : TznNavMove{TznNavMoveKind::InsertAfter, g, source.Member};
            }
            // Here M is the target group itself and G is its parent.
            return BracketDrop(model, g, model.GetParentGroup(g), source);
        }
        case TznNavItemKind::Other:
            break;
    }
    return {};
}

void RunNavMove(IznUnionNavModel& model, const TznNavMove& move) {
    // None returns before RunMoves, so the model announces no change.
    if (move.Kind == TznNavMoveKind::None) return;
    // The lambda captures model and move by reference and runs inside RunMoves, so each move's
    // steps form one edit.
    model.RunMoves([&] {
        switch (move.Kind) {
            case TznNavMoveKind::None:
                break;
            case TznNavMoveKind::InsertBefore:
                model.InsertBefore(move.Group, move.Member);
                break;
            case TznNavMoveKind::InsertAfter:
                model.InsertAfter(move.Group, move.Member);
                break;
            case TznNavMoveKind::TakeInAtStart:
                model.TakeInAtStart(move.Group, move.Member);
                break;
            case TznNavMoveKind::TakeInAtEnd:
                model.TakeInAtEnd(move.Group, move.Member);
                break;
            case TznNavMoveKind::ReleaseBefore:
                model.ReleaseBefore(move.Group, move.Member);
                break;
            case TznNavMoveKind::ReleaseAfter:
                model.ReleaseAfter(move.Group, move.Member);
                break;
            // Into a group, empty ones too: next to it first, then taken in alone.
            case TznNavMoveKind::MoveInAtStart:
                model.InsertBefore(move.Group, move.Member);
                model.TakeInAtStart(move.Group, move.Member);
                break;
            case TznNavMoveKind::MoveInAtEnd:
                model.InsertAfter(move.Group, move.Member);
                model.TakeInAtEnd(move.Group, move.Member);
                break;
        }
    });
}
