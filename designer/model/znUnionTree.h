// The union structure of one query: its SELECT blocks (union parts) and bracketed union groups,
// in statement order, with the moves the user makes on them. Each member keeps its parsed node,
// which carries the union operator written before it (text and ALL) and, for a part, the whole
// SELECT block; the root keeps the statement node with its ORDER BY, so a move never loses the
// sort. Building writes the members back in their current order; a group left empty by moves
// is not written, so the text always parses again.
//
// The designer's queries (znQuery.h) carry these moves for the model itself; this pure-data
// form stays while the union navigation bar's adapter and tests still stand on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/znStatements.h"

class TznUnionTreeGroup;

// A union part or a union group.
class TznUnionTreeMember {
public:
    virtual ~TznUnionTreeMember() = default;
    TznUnionTreeMember(const TznUnionTreeMember&) = delete;
    TznUnionTreeMember& operator=(const TznUnionTreeMember&) = delete;

    virtual bool IsGroup() const = 0;
    TznUnionTreeGroup* GetParentGroup() const { return Parent; }
    // The kept node: its OperatorText and OperatorAll are the operator before this member.
    TSQLSubQueryExpression* GetAST() const { return AST.get(); }
    // The member as it builds now; none for a group with nothing to write.
    virtual std::unique_ptr<TSQLSubQueryExpression> BuildAST() const = 0;

protected:
    explicit TznUnionTreeMember(std::unique_ptr<TSQLSubQueryExpression> ast) : AST(std::move(ast)) {}

private:
    friend class TznUnionTreeGroup;
    TznUnionTreeGroup* Parent = nullptr;
    std::unique_ptr<TSQLSubQueryExpression> AST;
};

// One SELECT block; its clauses are kept as parsed and written back unchanged.
class TznUnionTreePart : public TznUnionTreeMember {
public:
    explicit TznUnionTreePart(std::unique_ptr<TSQLSubQuerySelectExpression> ast);
    bool IsGroup() const override { return false; }
    TSQLSubQuerySelectExpression* GetSelect() const;
    std::unique_ptr<TSQLSubQueryExpression> BuildAST() const override;
};

// An ordered list of members: a bracketed group, or (as TznUnionTree) the query itself.
class TznUnionTreeGroup : public TznUnionTreeMember {
public:
    // Takes the node over and loads its members; the node keeps no members afterwards.
    explicit TznUnionTreeGroup(std::unique_ptr<TSQLSubQueryExpressions> ast);

    bool IsGroup() const override { return true; }
    int GetMemberCount() const { return static_cast<int>(Members.size()); }
    // A bad index throws EListError.
    TznUnionTreeMember* GetMember(int index) const;
    int IndexOfMember(const TznUnionTreeMember* member) const;
    std::unique_ptr<TSQLSubQueryExpression> BuildAST() const override;

    // Moves a member inside this group; bad indexes throw EListError.
    void MoveMember(int curIndex, int newIndex);
    // The members of the parent group from the one just before this group back to member
    // join the start of this group; member must stand before this group in the same parent.
    void TakeInAtStart(TznUnionTreeMember* member);
    // The members after this group up to member join its end.
    void TakeInAtEnd(TznUnionTreeMember* member);
    // This group's members from the first up to member leave it and stand before it.
    void ReleaseBefore(TznUnionTreeMember* member);
    // This group's members from member to the last leave it and stand after it.
    void ReleaseAfter(TznUnionTreeMember* member);
    // All members move out before the group, which is then freed (this object ends).
    void RemoveBrackets();

    // The owning query's root group.
    class TznUnionTree* GetTree();

protected:
    // The root group keeps the statement node.
    TSQLSubQueryExpressions* GetGroupAST() const {
        return static_cast<TSQLSubQueryExpressions*>(GetAST());
    }
    TznUnionTreeMember* Insert(int index, std::unique_ptr<TznUnionTreeMember> member);
    std::unique_ptr<TznUnionTreeMember> Extract(int index);

private:
    friend class TznUnionTree;
    void RequireParent(const char* operation) const;
    std::vector<std::unique_ptr<TznUnionTreeMember>> Members;
};

// The root group of a query: the statement with its ORDER BY, the visual order of the parts,
// the new part and bracket commands with the dialect's feature checks, and the part moves.
class TznUnionTree : public TznUnionTreeGroup {
public:
    // isMainQuery picks which feature flags the checks consult; provider may be nullptr.
    TznUnionTree(std::unique_ptr<TSQLSubSelectStatement> statement, TznBaseSyntaxProvider* provider,
                 bool isMainQuery);

    // The statement as it builds now (ORDER BY included); none when no part is left.
    std::unique_ptr<TSQLSubSelectStatement> BuildStatement() const;
    // Every union part, depth-first through the groups.
    std::vector<TznUnionTreePart*> PartOrder() const;
    TznUnionTreePart* FirstUnionPart() const;

    // An empty SELECT block at the end of group (the root when nullptr). A second part needs
    // the dialect's unions; nothing is created when the check fails.
    TznUnionTreePart* NewUnionPart(TznUnionTreeGroup* group = nullptr);
    // An empty bracketed group at the end of group; needs the dialect's union brackets.
    TznUnionTreeGroup* NewUnionGroup(TznUnionTreeGroup* group = nullptr);
    // Brackets around part, where it stands.
    TznUnionTreeGroup* EncloseWithBrackets(TznUnionTreePart* part);

    // A later group takes the part in at its start, a later part swaps with it, the last part of
    // a nested group moves out after it; the last member of the query stays.
    void MoveForward(TznUnionTreePart* part);
    void MoveBackward(TznUnionTreePart* part);

    // Frees part and gives the part to show next: the following part in visual order, else the
    // previous one, none when it was the only part. A group it leaves empty stays unwritten.
    TznUnionTreePart* RemovePart(TznUnionTreePart* part);
    // "Remove" is offered only while more than one part remains.
    bool CanRemovePart() const { return PartOrder().size() > 1; }

    // Drag and drop on the navigation bar: member goes to target's group, right before or
    // after target. A group cannot go into itself; that, or target == member, throws.
    void InsertBefore(TznUnionTreeMember* target, TznUnionTreeMember* member);
    void InsertAfter(TznUnionTreeMember* target, TznUnionTreeMember* member);

    // The union operator before member, from an item of the dialect's operator menu ("Union",
    // "Union All", ...). Only the dialect's own operators are taken, since the caption is written
    // into the statement; another throws EznModelError. False when it was already the operator.
    bool SetOperator(TznUnionTreeMember* member, const std::string& caption);

    bool IsMainQuery() const { return MainQuery; }

private:
    void InsertNextTo(TznUnionTreeMember* target, TznUnionTreeMember* member, int offset);
    TznBaseSyntaxProvider* Provider;
    bool MainQuery;
};
