// The union structure of a query: loading, building, and the moves of parts and brackets.
#include "designer/model/znUnionTree.h"

#include "designer/model/znQBBase.h"
#include "designer/model/znQBControlOwner.h"
#include "sqlengine/znSyntaxProvider.h"

#include <cctype>

namespace {

// Clones node and hands the copy over as a T; a clone of another kind throws EznModelError, and
// the copy is then freed by its unique_ptr. Ownership moves to the typed pointer only after the
// check, and that pointer, not copy.get(), is wrapped, since the T part of the object may sit at
// another address.
template <class T>
std::unique_ptr<T> CloneAs(const TastNode& node) {
    std::unique_ptr<TastNode> copy = node.Clone();
    auto* typed = dynamic_cast<T*>(copy.get());
    if (!typed) throw EznModelError("unexpected node kind in a union");
    copy.release();
    return std::unique_ptr<T>(typed);
}

// Uppercases byte by byte. The cast to unsigned char keeps bytes above 127 valid input for
// toupper. Each byte maps to one byte, so the result has the same length and positions as text,
// which SetOperator relies on.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TznUnionTreePart::TznUnionTreePart(std::unique_ptr<TSQLSubQuerySelectExpression> ast)
    : TznUnionTreeMember(std::move(ast)) {}

TSQLSubQuerySelectExpression* TznUnionTreePart::GetSelect() const {
    return static_cast<TSQLSubQuerySelectExpression*>(GetAST());
}

// A clone of the stored block, so the part keeps its node and the caller owns the copy.
std::unique_ptr<TSQLSubQueryExpression> TznUnionTreePart::BuildAST() const {
    return CloneAs<TSQLSubQueryExpression>(*GetAST());
}

TznUnionTreeGroup::TznUnionTreeGroup(std::unique_ptr<TSQLSubQueryExpressions> ast)
    : TznUnionTreeMember(std::move(ast)) {
    TSQLSubQueryExpressions* node = GetGroupAST();
    // Members are detached from the node only after all loaded, so a bad member leaves the
    // caller's tree whole in the node this object frees.
    std::vector<std::unique_ptr<TznUnionTreeMember>> loaded;
    // The count is read once because every ExtractAt below shrinks the node.
    const int count = node->GetCount();
    // First pass: an item that is neither a select block nor a plain group (a statement proxy
    // counts as neither) throws before any item leaves the node.
    for (int i = 0; i < count; ++i) {
        TSQLSubQueryExpression* item = node->GetItems(i);
        if (!dynamic_cast<TSQLSubQuerySelectExpression*>(item) &&
            (!dynamic_cast<TSQLSubQueryExpressions*>(item) ||
             dynamic_cast<TSQLSubSelectStatementProxy*>(item)))
            throw EznModelError("unexpected node kind in a union");
    }
    for (int i = 0; i < count; ++i) {
        // Always index 0, since each extraction moves the rest forward; for items A B C the three
        // calls yield A, B, C in order.
        std::unique_ptr<TSQLSubQueryExpression> item = node->ExtractAt(0);
        if (auto* select = dynamic_cast<TSQLSubQuerySelectExpression*>(item.get())) {
            item.release();
            loaded.push_back(std::make_unique<TznUnionTreePart>(
                std::unique_ptr<TSQLSubQuerySelectExpression>(select)));
        } else {
            // The first pass left only groups here; the group constructor recurses into nested
            // brackets.
            auto* group = static_cast<TSQLSubQueryExpressions*>(item.release());
            loaded.push_back(std::make_unique<TznUnionTreeGroup>(
                std::unique_ptr<TSQLSubQueryExpressions>(group)));
        }
    }
    for (auto& member : loaded) Insert(GetMemberCount(), std::move(member));
}

// Bounds-checked: an index outside 0..count-1 raises EListError.
TznUnionTreeMember* TznUnionTreeGroup::GetMember(int index) const {
    if (index < 0 || index >= GetMemberCount()) throw EListError(index);
    return Members[static_cast<size_t>(index)].get();
}

// Matched by pointer and only among direct members; -1 for a member of a nested group.
int TznUnionTreeGroup::IndexOfMember(const TznUnionTreeMember* member) const {
    for (size_t i = 0; i < Members.size(); ++i)
        if (Members[i].get() == member) return static_cast<int>(i);
    return -1;
}

// The group's own node, cloned without members, receives each member's built node. A member that
// builds to nothing is skipped, and a group left with no items returns nullptr, so empty brackets
// never reach the text and the parent skips them in turn.
std::unique_ptr<TSQLSubQueryExpression> TznUnionTreeGroup::BuildAST() const {
    auto result = CloneAs<TSQLSubQueryExpressions>(*GetAST());
    for (const auto& member : Members)
        if (auto built = member->BuildAST()) result->Add(std::move(built));
    if (result->GetCount() == 0) return nullptr;
    return result;
}

// Neither checks its index; callers pass positions they have just computed. Insert also sets the
// member's parent, and the pointer it returns stays owned by Members.
TznUnionTreeMember* TznUnionTreeGroup::Insert(int index, std::unique_ptr<TznUnionTreeMember> member) {
    member->Parent = this;
    return Members.insert(Members.begin() + index, std::move(member))->get();
}

std::unique_ptr<TznUnionTreeMember> TznUnionTreeGroup::Extract(int index) {
    std::unique_ptr<TznUnionTreeMember> member = std::move(Members[static_cast<size_t>(index)]);
    Members.erase(Members.begin() + index);
    member->Parent = nullptr;
    return member;
}

// newIndex counts in the list after the extraction: for A B C, MoveMember(0, 2) gives B C A and
// MoveMember(2, 0) gives C A B.
void TznUnionTreeGroup::MoveMember(int curIndex, int newIndex) {
    if (curIndex < 0 || curIndex >= GetMemberCount()) throw EListError(curIndex);
    if (newIndex < 0 || newIndex >= GetMemberCount()) throw EListError(newIndex);
    Insert(newIndex, Extract(curIndex));
}

void TznUnionTreeGroup::RequireParent(const char* operation) const {
    if (!GetParentGroup())
        throw EznModelError(std::string(operation) + " needs a bracketed group");
}

// Moves the members from member up to the one just before this group into the group's front. The
// loop walks backward and inserts each at 0, so their order holds and lower indices stay valid.
// For parent [A B G] and A, G starts with A B and the parent is [G].
void TznUnionTreeGroup::TakeInAtStart(TznUnionTreeMember* member) {
    RequireParent("TakeInAtStart");
    TznUnionTreeGroup* parent = GetParentGroup();
    const int self = parent->IndexOfMember(this);
    const int from = parent->IndexOfMember(member);
    if (from < 0 || from >= self) throw EznModelError("the member does not stand before the group");
    for (int k = self - 1; k >= from; --k) Insert(0, parent->Extract(k));
}

// Moves the members after the group up to member onto its end. Each extraction moves the next
// member into slot self + 1, so that slot is taken every time: for parent [G C D] and D, G gains C
// then D. A member that is not found gives -1 and throws.
void TznUnionTreeGroup::TakeInAtEnd(TznUnionTreeMember* member) {
    RequireParent("TakeInAtEnd");
    TznUnionTreeGroup* parent = GetParentGroup();
    const int self = parent->IndexOfMember(this);
    const int to = parent->IndexOfMember(member);
    if (to <= self) throw EznModelError("the member does not stand after the group");
    for (int k = self + 1; k <= to; ++k) Insert(GetMemberCount(), parent->Extract(self + 1));
}

// Members 0..to leave in order and stand before the group, which moves right as each goes in. For
// G [A B C] at parent index 1 with B, the parent gets A B before G, and G keeps C.
void TznUnionTreeGroup::ReleaseBefore(TznUnionTreeMember* member) {
    RequireParent("ReleaseBefore");
    const int to = IndexOfMember(member);
    if (to < 0) throw EznModelError("the member is not in the group");
    TznUnionTreeGroup* parent = GetParentGroup();
    const int self = parent->IndexOfMember(this);
    for (int k = 0; k <= to; ++k) parent->Insert(self + k, Extract(0));
}

// Members from..end leave; going from the last back and always inserting at self + 1 keeps their
// order. G [A B C] with B gives parent [G B C].
void TznUnionTreeGroup::ReleaseAfter(TznUnionTreeMember* member) {
    RequireParent("ReleaseAfter");
    const int from = IndexOfMember(member);
    if (from < 0) throw EznModelError("the member is not in the group");
    TznUnionTreeGroup* parent = GetParentGroup();
    const int self = parent->IndexOfMember(this);
    for (int k = GetMemberCount() - 1; k >= from; --k) parent->Insert(self + 1, Extract(k));
}

// Every member leaves before the group; then the group's own extraction frees this object, so that
// call must come last.
void TznUnionTreeGroup::RemoveBrackets() {
    RequireParent("RemoveBrackets");
    if (GetMemberCount() > 0) ReleaseBefore(GetMember(GetMemberCount() - 1));
    TznUnionTreeGroup* parent = GetParentGroup();
    parent->Extract(parent->IndexOfMember(this));  // frees this group
}

// Climbs to the member with no parent and takes it as the tree.
TznUnionTree* TznUnionTreeGroup::GetTree() {
    TznUnionTreeGroup* group = this;
    while (group->GetParentGroup()) group = group->GetParentGroup();
    return static_cast<TznUnionTree*>(group);
}

// Without a statement the root is a new empty SELECT statement. Provider may be null; the
// capability checks below are then skipped.
TznUnionTree::TznUnionTree(std::unique_ptr<TSQLSubSelectStatement> statement,
                           TznBaseSyntaxProvider* provider, bool isMainQuery)
    : TznUnionTreeGroup(statement ? std::move(statement)
                                  : std::unique_ptr<TSQLSubSelectStatement>(
                                        NewNode<TSQLSelectStatement>(provider))),
      Provider(provider),
      MainQuery(isMainQuery) {}

// nullptr when no part built anything. Otherwise this is the clone of the root's statement node,
// and the cast assumes the clone keeps that kind.
std::unique_ptr<TSQLSubSelectStatement> TznUnionTree::BuildStatement() const {
    std::unique_ptr<TSQLSubQueryExpression> built = BuildAST();
    if (!built) return nullptr;
    return std::unique_ptr<TSQLSubSelectStatement>(
        static_cast<TSQLSubSelectStatement*>(built.release()));
}

// Parts in text order, depth-first and left to right: [A (B C) D] gives A B C D.
std::vector<TznUnionTreePart*> TznUnionTree::PartOrder() const {
    std::vector<TznUnionTreePart*> parts;
    // Explicit stack: (group, next index).
    std::vector<std::pair<const TznUnionTreeGroup*, int>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [group, index] = stack.back();
        if (index >= group->GetMemberCount()) {
            stack.pop_back();
            continue;
        }
        // index is advanced before emplace_back, because the push may reallocate the stack and
        // leave the references group and index dangling.
        TznUnionTreeMember* member = group->GetMember(index++);
        if (member->IsGroup())
            stack.emplace_back(static_cast<TznUnionTreeGroup*>(member), 0);
        else
            parts.push_back(static_cast<TznUnionTreePart*>(member));
    }
    return parts;
}

// Builds the whole order to take its head; nullptr for a tree without parts.
TznUnionTreePart* TznUnionTree::FirstUnionPart() const {
    std::vector<TznUnionTreePart*> parts = PartOrder();
    return parts.empty() ? nullptr : parts.front();
}

TznUnionTreePart* TznUnionTree::NewUnionPart(TznUnionTreeGroup* group) {
    if (!group) group = this;
    // Only a second part makes a union, so the first is added without a server check. Main query
    // and sub-query ask different capabilities.
    if (FirstUnionPart()) {
        if (MainQuery && Provider && !Provider->SupportsUnions())
            throw EznModelError("This server don't support unions!");
        if (!MainQuery && Provider && !Provider->SupportsSubQueryUnions())
            throw EznModelError("This server don't support unions in subqueries!");
    }
    // The new part goes at the end of group, or of the root when group is nullptr.
    auto part = std::make_unique<TznUnionTreePart>(NewEmptySelectBlock(Provider));
    return static_cast<TznUnionTreePart*>(group->Insert(group->GetMemberCount(), std::move(part)));
}

TznUnionTreeGroup* TznUnionTree::NewUnionGroup(TznUnionTreeGroup* group) {
    if (!group) group = this;
    // Brackets are checked even when no part exists yet.
    if (MainQuery && Provider && !Provider->SupportsUnionBrackets())
        throw EznModelError("This server don't support brackets in unions!");
    if (!MainQuery && Provider && !Provider->SupportsSubQueryUnionBrackets())
        throw EznModelError("This server don't support brackets in unions in subqueries!");
    auto created = std::make_unique<TznUnionTreeGroup>(NewNode<TSQLSubQueryExpressions>(Provider));
    return static_cast<TznUnionTreeGroup*>(
        group->Insert(group->GetMemberCount(), std::move(created)));
}

// The new group is appended to the parent, moved to the part's index so it stands just before the
// part, and then takes the part in. For [A P B]: [A P B G], then [A G P B], then [A G(P) B]. A
// capability error throws before the tree changes.
TznUnionTreeGroup* TznUnionTree::EncloseWithBrackets(TznUnionTreePart* part) {
    TznUnionTreeGroup* parent = part->GetParentGroup();
    const int index = parent->IndexOfMember(part);
    TznUnionTreeGroup* group = NewUnionGroup(parent);
    parent->MoveMember(parent->GetMemberCount() - 1, index);
    // The part's operator goes with the brackets, so the text keeps its meaning.
    group->GetAST()->OperatorText = part->GetAST()->OperatorText;
    group->GetAST()->OperatorAll = part->GetAST()->OperatorAll;
    group->TakeInAtEnd(part);
    return group;
}

void TznUnionTree::MoveForward(TznUnionTreePart* part) {
    TznUnionTreeGroup* group = part->GetParentGroup();
    const int i = group->IndexOfMember(part);
    if (i + 1 < group->GetMemberCount()) {
        TznUnionTreeMember* next = group->GetMember(i + 1);
        if (next->IsGroup())
            static_cast<TznUnionTreeGroup*>(next)->TakeInAtStart(part);
        else
            group->MoveMember(i, i + 1);
    } else if (group != this) {
        group->ReleaseAfter(part);
    }
}

void TznUnionTree::MoveBackward(TznUnionTreePart* part) {
    TznUnionTreeGroup* group = part->GetParentGroup();
    const int i = group->IndexOfMember(part);
    if (i > 0) {
        TznUnionTreeMember* previous = group->GetMember(i - 1);
        if (previous->IsGroup())
            static_cast<TznUnionTreeGroup*>(previous)->TakeInAtEnd(part);
        else
            group->MoveMember(i, i - 1);
    } else if (group != this) {
        group->ReleaseBefore(part);
    }
}

// The caption must match, ignoring case, one of the provider's operators, or Union and Union All
// without a provider. Returns false and changes nothing when the member's operator SQL already
// matches.
bool TznUnionTree::SetOperator(TznUnionTreeMember* member, const std::string& caption) {
    TSQLStringList operators;
    if (Provider)
        Provider->GetUnionOperators(operators);
    else
        operators = {"Union", "Union All"};
    const std::string upper = Upper(caption);
    bool known = false;
    for (const std::string& op : operators) known = known || Upper(op) == upper;
    if (!known) throw EznModelError("Unknown union operator: " + caption);

    TSQLSubQueryExpression* ast = member->GetAST();
    if (upper == Upper(ast->GetOperatorSQL())) return false;
    // " ALL" becomes the flag; what remains is the operator keyword.
    std::string text = caption;
    bool all = false;
    // Every " ALL" found in the uppercased copy is erased at the same position of text; Union All
    // becomes text Union with all set.
    for (size_t at; (at = Upper(text).find(" ALL")) != std::string::npos;) {
        text.erase(at, 4);
        all = true;
    }
    ast->OperatorText = text;
    ast->OperatorAll = all;
    return true;
}

// The root cannot move or be a target. The walk up from target rejects member being the target
// itself or any group that holds it. Extraction comes before the target's index is read, because
// removing member may shift it: moving A after C in [A B C] gives [B C A].
void TznUnionTree::InsertNextTo(TznUnionTreeMember* target, TznUnionTreeMember* member, int offset) {
    if (!target->GetParentGroup() || !member->GetParentGroup())
        throw EznModelError("only members of the query can be moved");
    for (TznUnionTreeMember* at = target; at; at = at->GetParentGroup())
        if (at == member) throw EznModelError("a member cannot be moved next to itself or into itself");
    TznUnionTreeGroup* from = member->GetParentGroup();
    std::unique_ptr<TznUnionTreeMember> moved = from->Extract(from->IndexOfMember(member));
    TznUnionTreeGroup* to = target->GetParentGroup();
    to->Insert(to->IndexOfMember(target) + offset, std::move(moved));
}

void TznUnionTree::InsertBefore(TznUnionTreeMember* target, TznUnionTreeMember* member) {
    InsertNextTo(target, member, 0);
}

void TznUnionTree::InsertAfter(TznUnionTreeMember* target, TznUnionTreeMember* member) {
    InsertNextTo(target, member, 1);
}

// Returns the part that follows in text order, else the one before, else nullptr, and picks it
// before the part is freed. A group left empty stays and builds to nothing.
TznUnionTreePart* TznUnionTree::RemovePart(TznUnionTreePart* part) {
    std::vector<TznUnionTreePart*> order = PartOrder();
    size_t at = 0;
    while (at < order.size() && order[at] != part) ++at;
    if (at == order.size()) throw EznModelError("the part is not in the query");
    TznUnionTreePart* next = nullptr;
    if (at + 1 < order.size())
        next = order[at + 1];
    else if (at > 0)
        next = order[at - 1];
    TznUnionTreeGroup* group = part->GetParentGroup();
    group->Extract(group->IndexOfMember(part));  // frees the part
    return next;
}
