// Join ordering: components of ON links, their layout and the join kinds of their members.
#include "designer/model/znJoinOrder.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znLink.h"
#include "designer/model/znQBBase.h"
#include "sqlengine/znFromSources.h"

namespace {

bool Concerns(const TznLink* link, const TznDatasourceBase* datasource) {
    if (link->IsSimple())
        return datasource->Contains(link->GetLeftDatasource(), true) ||
               datasource->Contains(link->GetRightDatasource(), true);
    return link->GetDatasourceOwner() == datasource;
}

// Whether the link's flags read from datasource's side are the stored ones or swapped.
bool SeenFromRight(const TznLink* link, const TznDatasourceBase* datasource) {
    return link->GetDatasourceOwner() == datasource ||
           (link->IsSimple() && datasource->Contains(link->GetRightDatasource(), true));
}

bool NamesOneDatasource(const TznLink* link) { return link->GetDatasources().size() < 2; }

const TastClass* KindClassFor(bool leftAll, bool rightAll) {
    if (leftAll && rightAll) return &TSQLJoinKindFull::StaticClass();
    if (leftAll) return &TSQLJoinKindLeft::StaticClass();
    if (rightAll) return &TSQLJoinKindRight::StaticClass();
    return &TSQLJoinKindInner::StaticClass();
}

bool SupportsCrossJoin(const TznDatasourceBase* datasource) {
    const TznBaseSyntaxProvider* syntax = nullptr;
    if (datasource->GetQueryBuilder()) syntax = datasource->GetQueryBuilder()->GetSyntaxProvider();
    if (!syntax && datasource->GetFromSource())
        syntax = datasource->GetFromSource()->SyntaxProvider;
    return !syntax || syntax->SupportsCrossJoin();
}

// The item of the group that stands last among those the link's condition names.
TznDatasourceBase* LastOfLink(const TznDatasourceGroup* group, const TznLink* link) {
    TznDatasourceBase* last = link->GetDatasourceOwner();
    for (TznDatasourceBase* item : link->GetDatasources())
        if (group->IndexOfItem(item) > group->IndexOfItem(last)) last = item;
    return last;
}

// The group's links by owner, kept through the moves of one reorder: each member's kind is
// set with its own links in hand, not by a scan of all links.
class TLinksByOwner {
public:
    explicit TLinksByOwner(const TznDatasourceGroup* group) {
        for (int i = 0; i < group->GetLinkCount(); ++i) Add(group->GetLink(i));
    }
    const std::vector<TznLink*>& Of(const TznDatasourceBase* owner) const {
        auto found = ByOwner.find(owner);
        return found == ByOwner.end() ? None : found->second;
    }
    void MoveTo(TznLink* link, TznDatasourceBase* owner) {
        const TznDatasourceBase* before = link->GetDatasourceOwner();
        link->MoveTo(owner);
        Reindex(link, before);
    }
    void MoveToWhere(TznLink* link, TznDatasourceBase* owner) {
        const TznDatasourceBase* before = link->GetDatasourceOwner();
        link->MoveToWhere(owner);
        Reindex(link, before);
    }
    // The kind class (nullptr: a comma) for datasource, which rewrites its links' flags.
    void SetKindClass(TznDatasourceBase* datasource, const TastClass* kindClass) const {
        datasource->SetJoinKindClass(kindClass, Of(datasource));
    }

private:
    void Add(TznLink* link) {
        std::vector<TznLink*>& list = ByOwner[link->GetDatasourceOwner()];
        Slot[link] = list.size();
        list.push_back(link);
    }
    void Reindex(TznLink* link, const TznDatasourceBase* before) {
        if (link->GetDatasourceOwner() == before) return;
        std::vector<TznLink*>& list = ByOwner[before];
        const size_t at = Slot[link];
        list[at] = list.back();
        Slot[list[at]] = at;
        list.pop_back();
        Add(link);
    }

    std::unordered_map<const TznDatasourceBase*, std::vector<TznLink*>> ByOwner;
    std::unordered_map<const TznLink*, size_t> Slot;
    const std::vector<TznLink*> None;
};

// An ON condition whose owner has no join that takes one (a comma, a cross join, the first
// item), or that names a later partner, would not parse: it goes to WHERE, owned by the last
// item it names.
void MoveStrayOnConditionsToWhere(TznDatasourceGroup* group, const std::vector<TznLink*>& links,
                                  TLinksByOwner& owned) {
    for (TznLink* link : links) {
        if (link->IsInWhere()) continue;
        TznDatasourceBase* owner = link->GetDatasourceOwner();
        TznDatasourceBase* last = LastOfLink(group, link);
        const TSQLJoinKind* kind = owner->GetJoinKind();
        if (last != owner || !kind || AstCast<TSQLJoinKindCross>(kind) ||
            group->IndexOfItem(owner) == 0)
            owned.MoveToWhere(link, last);
    }
}

// Brackets hold a joined table, not a list: inside a nested group a member that joins by a
// comma (the first of a later component) takes a cross join, which keeps the rows.
void JoinBracketedComponents(TznDatasourceGroup* group, const TLinksByOwner& owned) {
    if (!group->GetOwnerGroup() || !SupportsCrossJoin(group)) return;
    for (int i = 1; i < group->GetItemCount(); ++i)
        if (!group->GetItem(i)->GetJoinKind())
            owned.SetKindClass(group->GetItem(i), &TSQLJoinKindCross::StaticClass());
}

// Order and kinds stay, but the text must still parse: stray ON conditions go to WHERE; the
// first item joins by nothing; a join that needs an ON but has none left becomes a comma.
void KeepOrderValid(TznDatasourceGroup* group, const std::vector<TznLink*>& links,
                    TLinksByOwner& owned) {
    MoveStrayOnConditionsToWhere(group, links, owned);
    for (int i = 0; i < group->GetItemCount(); ++i) {
        TznDatasourceBase* item = group->GetItem(i);
        const TSQLJoinKind* kind = item->GetJoinKind();
        if (!kind) continue;
        bool ownsOn = false;
        for (const TznLink* link : owned.Of(item)) ownsOn = ownsOn || !link->IsInWhere();
        const bool cross = AstCast<TSQLJoinKindCross>(kind) != nullptr;
        if (i == 0 || (!cross && !ownsOn)) owned.SetKindClass(item, nullptr);
    }
}

// WHERE mode: a new link between two datasources takes the kind of the first older link
// between them, read from its own side.
void GiveNewWhereLinksTheirKinds(const std::vector<TznLink*>& links) {
    using TPair = std::pair<const TznDatasource*, const TznDatasource*>;
    auto pairOf = [](const TznLink* link) {
        const TznDatasource* a = link->GetLeftDatasource();
        const TznDatasource* b = link->GetRightDatasource();
        return std::less<const TznDatasource*>()(b, a) ? TPair(b, a) : TPair(a, b);
    };
    std::map<TPair, const TznLink*> firstOlder;
    for (const TznLink* other : links)
        if (other->IsSimple() && !other->IsNew) firstOlder.emplace(pairOf(other), other);
    for (TznLink* link : links) {
        if (!link->IsSimple() || !link->IsNew) continue;
        auto found = firstOlder.find(pairOf(link));
        if (found == firstOlder.end()) continue;
        const TznLink* older = found->second;
        const bool sameLeft = older->GetLeftDatasource() == link->GetLeftDatasource() &&
                              older->GetRightDatasource() == link->GetRightDatasource();
        const TastClass* kind;
        if (older->LeftAllRows == older->RightAllRows)
            kind = older->LeftAllRows ? &TSQLJoinKindFull::StaticClass()
                                      : &TSQLJoinKindInner::StaticClass();
        else if (sameLeft == older->LeftAllRows)
            kind = &TSQLJoinKindLeft::StaticClass();
        else
            kind = &TSQLJoinKindRight::StaticClass();
        link->SetJoinKind(*kind);
    }
}

}  // namespace

TLinkReach ReachOfLinks(const TznDatasourceGroup* group, const std::vector<TznLink*>& links) {
    // Where the joined table of each item starts: the nearest item at or before it that
    // follows a comma (or stands first).
    const int count = group->GetItemCount();
    std::vector<int> start(size_t(count), 0);
    for (int i = 1; i < count; ++i)
        start[size_t(i)] = group->GetItem(i)->GetJoinKind() ? start[size_t(i - 1)] : i;
    TLinkReach reach;
    for (const TznLink* link : links) {
        if (link->IsInWhere()) continue;
        TznDatasourceBase* owner = link->GetDatasourceOwner();
        const int index = group->IndexOfItem(owner);
        const TSQLJoinKind* kind = owner ? owner->GetJoinKind() : nullptr;
        // A cross join holds no ON, and the first of a FROM joins nothing: there a filter goes
        // to WHERE.
        if (index <= 0 || !kind || AstCast<TSQLJoinKindCross>(kind)) continue;
        // A join that keeps all rows of its right side keeps them against the whole joined
        // table before it, which therefore stays one component with it; inner and left joins
        // may regroup.
        if (!NamesOneDatasource(link) && !kind->KeepsAllRightRows()) continue;
        std::vector<TznDatasourceBase*> joined = link->GetDatasources();
        for (int i = start[size_t(index)]; i < index; ++i)
            if (std::find(joined.begin(), joined.end(), group->GetItem(i)) == joined.end())
                joined.push_back(group->GetItem(i));
        reach.emplace(link, std::move(joined));
    }
    return reach;
}

const std::vector<TznDatasourceBase*>& TDatasourcesSet::Joined(const TznLink* link) const {
    auto found = Reach->find(link);
    return found == Reach->end() ? link->GetDatasources() : found->second;
}

void TDatasourcesSet::AddDatasource(TznDatasourceBase* datasource,
                                    std::vector<TznDatasourceBase*>& remainingDatasources,
                                    std::vector<TznLink*>& remainingLinks) {
    // A depth-first walk kept on the heap: one frame per datasource being scanned.
    struct TFrame {
        TznDatasourceBase* datasource;
        long position;    // the link being looked at, scanning downwards
        TznLink* link;    // the taken link whose datasources are being added, or nullptr
        size_t next = 0;  // the next datasource of that link
    };
    std::unordered_set<const TznDatasourceBase*> members(Datasources.begin(), Datasources.end());
    auto enter = [&](TznDatasourceBase* item, std::vector<TFrame>& stack) {
        remainingDatasources.erase(
            std::remove(remainingDatasources.begin(), remainingDatasources.end(), item),
            remainingDatasources.end());
        if (members.insert(item).second) Datasources.push_back(item);
        stack.push_back({item, long(remainingLinks.size()) - 1, nullptr});
    };
    std::vector<TFrame> stack;
    enter(datasource, stack);
    while (!stack.empty()) {
        TFrame& frame = stack.back();
        if (frame.link) {
            const auto& linked = Joined(frame.link);
            while (frame.next < linked.size() && members.count(linked[frame.next])) ++frame.next;
            if (frame.next < linked.size()) {
                TznDatasourceBase* item = linked[frame.next++];
                enter(item, stack);  // frame may dangle from here on
                continue;
            }
            frame.link = nullptr;
            --frame.position;
        }
        if (frame.position >= long(remainingLinks.size()))
            frame.position = long(remainingLinks.size()) - 1;
        if (frame.position < 0) {
            stack.pop_back();
            continue;
        }
        TznLink* link = remainingLinks[size_t(frame.position)];
        const auto& linked = Joined(link);
        if (std::find(linked.begin(), linked.end(), frame.datasource) == linked.end()) {
            --frame.position;
            continue;
        }
        remainingLinks.erase(remainingLinks.begin() + frame.position);
        Links.push_back(link);
        frame.link = link;
        frame.next = 0;
    }
}

void TDatasourcesSet::SortBy(const std::vector<TznDatasourceBase*>& items) {
    if (Datasources.size() < 2) return;
    std::unordered_map<const TznDatasourceBase*, size_t> index;
    for (size_t i = 0; i < items.size(); ++i) index.emplace(items[i], i);
    std::stable_sort(Datasources.begin(), Datasources.end(),
                     [&](const TznDatasourceBase* a, const TznDatasourceBase* b) {
                         auto ia = index.find(a), ib = index.find(b);
                         const size_t pa = ia == index.end() ? items.size() : ia->second;
                         const size_t pb = ib == index.end() ? items.size() : ib->second;
                         return pa < pb;
                     });
}

bool TDatasourcesSet::Connects(const TznLink* link, const TznDatasourceBase* datasource,
                               const TPlaced& placed) const {
    if (!Concerns(link, datasource)) return false;
    const TznDatasourceBase* unplaced = nullptr;
    for (const TznDatasourceBase* item : Joined(link)) {
        if (placed.count(item)) continue;
        if (unplaced) return false;
        unplaced = item;
    }
    return unplaced == datasource;
}

void TDatasourcesSet::FlagsSeenFrom(const TznLink* link, const TznDatasourceBase* datasource,
                                    bool& leftAll, bool& rightAll) const {
    auto kept = AllRows.find(link);
    const bool left = kept == AllRows.end() ? link->LeftAllRows : kept->second.first;
    const bool right = kept == AllRows.end() ? link->RightAllRows : kept->second.second;
    const bool fromRight = SeenFromRight(link, datasource);
    leftAll = fromRight ? left : right;
    rightAll = fromRight ? right : left;
}

bool TDatasourcesSet::CanAddNext(const TznDatasourceBase* datasource, const TPlaced& placed,
                                 bool& leftAll, bool& rightAll) const {
    leftAll = rightAll = false;
    for (const TznLink* link : Links) {
        if (placed.empty() && Connects(link, datasource, placed)) return false;
        // A filter keeps its owner after the members before it in its joined table.
        if (link->GetDatasourceOwner() == datasource && NamesOneDatasource(link) &&
            Reach->count(link) && !Connects(link, datasource, placed))
            return false;
    }
    // A filter on one datasource (t.len > 100 in its ON) joins nothing: its flags are those of
    // the join it sits in, so they decide the kind only where no real link connects.
    for (const bool filters : {false, true}) {
        bool haveReference = false;
        for (const TznLink* link : Links) {
            if (link->IsNew || NamesOneDatasource(link) != filters ||
                !Connects(link, datasource, placed))
                continue;
            bool a = false, b = false;
            FlagsSeenFrom(link, datasource, a, b);
            if (!haveReference) {
                haveReference = true;
                leftAll = a;
                rightAll = b;
            } else if (a != leftAll || b != rightAll) {
                return false;
            }
        }
        if (haveReference) return true;
    }
    return true;
}

void TDatasourcesSet::FirstLinkFlags(const TznDatasourceBase* datasource, const TPlaced& placed,
                                     bool& leftAll, bool& rightAll) const {
    leftAll = rightAll = false;
    const TznLink* first = nullptr;
    for (const TznLink* link : Links) {
        if (link->IsNew || !Connects(link, datasource, placed)) continue;
        if (!first || NamesOneDatasource(first)) first = link;
        if (!NamesOneDatasource(first)) break;
    }
    if (first) FlagsSeenFrom(first, datasource, leftAll, rightAll);
}

const TastClass* TDatasourcesSet::JoinKindFor(TznDatasourceBase* datasource,
                                              const TPlaced& placed, bool leftAll,
                                              bool rightAll) {
    bool found = false;
    for (size_t i = Links.size(); i-- > 0;) {
        TznLink* link = Links[i];
        if (!Connects(link, datasource, placed)) continue;
        Links.erase(Links.begin() + long(i));
        found = true;
        // The condition goes with the datasource that now joins its partner.
        if (link->GetDatasourceOwner() != datasource) {
            if (link->IsSimple()) link->Flip();
            link->MoveTo(datasource);
        }
    }
    if (found) return KindClassFor(leftAll, rightAll);
    return SupportsCrossJoin(datasource) ? &TSQLJoinKindCross::StaticClass() : nullptr;
}

void TDatasourcesSet::AppendTo(TznDatasourceGroup* group) {
    // A member's new kind rewrites the flags of the links it owns; the kinds are decided from
    // the flags the links had before any member was placed.
    AllRows.clear();
    for (const TznLink* link : Links) AllRows[link] = {link->LeftAllRows, link->RightAllRows};
    TPlaced placed;
    while (!Datasources.empty()) {
        size_t chosen = Datasources.size();
        bool leftAll = false, rightAll = false;
        for (size_t i = 0; i < Datasources.size(); ++i)
            if (CanAddNext(Datasources[i], placed, leftAll, rightAll)) {
                chosen = i;
                break;
            }
        if (chosen == Datasources.size()) {
            // None qualifies: the first, with the flags of its first old connecting link.
            chosen = 0;
            FirstLinkFlags(Datasources[0], placed, leftAll, rightAll);
        }
        TznDatasourceBase* candidate = Datasources[chosen];
        const TastClass* kind = JoinKindFor(candidate, placed, leftAll, rightAll);
        Datasources.erase(Datasources.begin() + long(chosen));
        group->AddItem(candidate);
        placed.insert(candidate);
        candidate->SetJoinKindClass(placed.size() == 1 ? nullptr : kind);
    }
    // A link no member took (its owner now stands before a partner) would write an ON that
    // names a later source: its condition goes to WHERE, which keeps an inner join's rows.
    for (TznLink* link : Links) {
        TznDatasourceBase* last = LastOfLink(group, link);
        if (last != link->GetDatasourceOwner()) link->MoveToWhere(last);
    }
    Links.clear();
}

void ReorderDatasourceGroup(TznDatasourceGroup* group, bool canReorder, bool useJoinSyntax) {
    std::vector<TznLink*> links;
    for (int i = 0; i < group->GetLinkCount(); ++i) links.push_back(group->GetLink(i));
    if (canReorder && useJoinSyntax) {
        std::vector<TznLink*> remainingLinks;
        for (TznLink* link : links)
            if (!link->IsInWhere()) remainingLinks.push_back(link);
        std::vector<TznDatasourceBase*> items;
        for (int i = 0; i < group->GetItemCount(); ++i) items.push_back(group->GetItem(i));
        std::vector<TznDatasourceBase*> remaining = items;
        const TLinkReach reach = ReachOfLinks(group, remainingLinks);
        std::vector<TDatasourcesSet> sets;
        while (!remaining.empty()) {
            sets.emplace_back(reach);
            sets.back().AddDatasource(remaining.front(), remaining, remainingLinks);
            sets.back().SortBy(items);
        }
        for (size_t i = items.size(); i-- > 0;) group->RemoveItem(items[i]);
        for (TDatasourcesSet& set : sets) set.AppendTo(group);
        TLinksByOwner owned(group);
        // A member that became the first of its component (its link to the partner went, and
        // nothing stands before it in its joined table) joins by a comma: what is left of its
        // ON goes to WHERE.
        MoveStrayOnConditionsToWhere(group, links, owned);
        JoinBracketedComponents(group, owned);
    } else if (useJoinSyntax) {
        TLinksByOwner owned(group);
        KeepOrderValid(group, links, owned);
        JoinBracketedComponents(group, owned);
    } else {
        GiveNewWhereLinksTheirKinds(links);
    }
    for (int i = 0; i < group->GetLinkCount(); ++i) group->GetLink(i)->IsNew = false;
}
