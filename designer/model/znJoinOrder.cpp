// Join ordering: components of ON links, their layout and the join kinds of their members.
//
// A reach is kept as the link's named datasources plus a range of FROM positions (the start of
// the owner's joined table up to the owner), never as a list of members. Components are found
// by a walk that takes, for each member, the links reaching it from the last one down: named
// ones from a list per datasource, reaching ones from a tree over each joined table's links.
// Placing keeps per link how many of its reach are unplaced (the range part from the first
// two unplaced positions of its joined table), so a link is seen once when it comes down to
// one member; per member the links that connect it and what blocks it; and the members that
// may come next in an ordered set. Kinds are set with each member's own links in hand.
#include "designer/model/znJoinOrder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <numeric>
#include <set>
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
// first item joins by nothing; a join that needs an ON but has none left becomes a comma. An
// ON sees only the joined table it stands in: a comma that an ON after it would reach across
// (naming an item before the comma) becomes a cross join, which keeps the ON and the rows
// that the FROM read as one joined table gives (as SQLite reads a comma).
void KeepOrderValid(TznDatasourceGroup* group, const std::vector<TznLink*>& links,
                    TLinksByOwner& owned) {
    MoveStrayOnConditionsToWhere(group, links, owned);
    const int items = group->GetItemCount();
    // Per item, the first item that an ON owned by it or by a later item names.
    std::vector<int> reach(size_t(items) + 1, INT_MAX);
    for (const TznLink* link : links) {
        if (link->IsInWhere()) continue;
        const int owner = group->IndexOfItem(link->GetDatasourceOwner());
        if (owner < 0) continue;
        for (const TznDatasourceBase* named : link->GetDatasources()) {
            const int at = group->IndexOfItem(named);
            if (at >= 0) reach[size_t(owner)] = std::min(reach[size_t(owner)], at);
        }
    }
    for (int i = items; i-- > 0;) reach[size_t(i)] = std::min(reach[size_t(i)], reach[size_t(i) + 1]);
    const bool crossJoins = items > 0 && SupportsCrossJoin(group->GetItem(0));
    for (int i = 0; i < items; ++i) {
        TznDatasourceBase* item = group->GetItem(i);
        const TSQLJoinKind* kind = item->GetJoinKind();
        bool ownsOn = false;
        for (const TznLink* link : owned.Of(item)) ownsOn = ownsOn || !link->IsInWhere();
        const bool cross = AstCast<TSQLJoinKindCross>(kind) != nullptr;
        const bool reachedAcross = i > 0 && reach[size_t(i)] < i && crossJoins;
        if (i == 0 || (kind && !cross && !ownsOn) || (!kind && reachedAcross)) {
            owned.SetKindClass(item, reachedAcross ? &TSQLJoinKindCross::StaticClass() : nullptr);
        }
    }
    if (crossJoins) return;
    // Without cross joins an ON that reaches across a comma goes to WHERE.
    std::vector<int> commas(size_t(items), 0);
    for (int i = 1; i < items; ++i)
        commas[size_t(i)] = commas[size_t(i) - 1] + (group->GetItem(i)->GetJoinKind() ? 0 : 1);
    for (TznLink* link : links) {
        if (link->IsInWhere()) continue;
        const int owner = group->IndexOfItem(link->GetDatasourceOwner());
        int first = owner;
        for (const TznDatasourceBase* named : link->GetDatasources())
            if (const int at = group->IndexOfItem(named); at >= 0) first = std::min(first, at);
        if (owner > 0 && commas[size_t(owner)] > commas[size_t(first)])
            owned.MoveToWhere(link, LastOfLink(group, link));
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

// The first position at or after p not yet taken, over positions 0..n (n is never taken).
class TNextFree {
public:
    explicit TNextFree(int n) : Next(size_t(n) + 1) { std::iota(Next.begin(), Next.end(), 0); }
    int Find(int p) {
        while (Next[size_t(p)] != p) {
            Next[size_t(p)] = Next[size_t(Next[size_t(p)])];
            p = Next[size_t(p)];
        }
        return p;
    }
    void Take(int p) { Next[size_t(p)] = p + 1; }

private:
    std::vector<int> Next;
};

// Maxima over slots, to find the last slot of a span whose value exceeds a bound.
class TMaxTree {
public:
    void Assign(const std::vector<int>& values) {
        Size = 1;
        while (Size < values.size()) Size <<= 1;
        Max.assign(2 * Size, -1);
        std::copy(values.begin(), values.end(), Max.begin() + long(Size));
        for (size_t i = Size; i-- > 1;) Max[i] = std::max(Max[2 * i], Max[2 * i + 1]);
    }
    void Clear(int slot) {
        size_t i = size_t(slot) + Size;
        Max[i] = -1;
        for (i >>= 1; i > 0; i >>= 1) Max[i] = std::max(Max[2 * i], Max[2 * i + 1]);
    }
    // The last slot in [lo, hi) whose value exceeds bound; -1 when none.
    int LastAbove(int lo, int hi, int bound) const {
        // The nodes covering the span, bottom up: the right ones come right to left, the left
        // ones left to right (at most two per level of a tree of 2^32 leaves).
        size_t left[64], right[64];
        int lefts = 0, rights = 0;
        for (size_t l = size_t(lo) + Size, r = size_t(hi) + Size; l < r; l >>= 1, r >>= 1) {
            if (l & 1) left[lefts++] = l++;
            if (r & 1) right[rights++] = --r;
        }
        auto descend = [&](size_t node) {
            while (node < Size) node = Max[2 * node + 1] > bound ? 2 * node + 1 : 2 * node;
            return int(node - Size);
        };
        for (int i = 0; i < rights; ++i)
            if (Max[right[i]] > bound) return descend(right[i]);
        for (int i = lefts; i-- > 0;)
            if (Max[left[i]] > bound) return descend(left[i]);
        return -1;
    }

private:
    size_t Size = 1;
    std::vector<int> Max;
};

// One reorder of a group in JOIN mode. Datasources are known by ids: the group's items by their
// FROM position, then any other datasource a link names.
class TJoinOrder {
public:
    TJoinOrder(TznDatasourceGroup* group, const std::vector<TznLink*>& onLinks,
               TLinksByOwner& owned);
    void Run();

private:
    struct TLink {
        TznLink* Link;
        int Owner;
        int NamedBegin, NamedEnd;          // its named datasources, in Named
        int RangeBegin = 0, RangeEnd = 0;  // the members before the owner in its reach
        int Table = -1;                    // the joined table of that range
        bool Filter = false;               // names its owner alone
        bool New = false;
        bool LeftAll = false, RightAll = false;  // the flags before any member was placed
        int Component = -1;                      // the component the walk took it into
        int Rank = 0;                            // order of discovery
        bool Taken = false;                      // by a member placed
        bool Decided = false;                    // connects a member, or never will
        int RangeLeft = 0;                       // unplaced members of the range, at most 2
        int NamedLeft = 0;                       // unplaced named datasources outside the range
        bool Reaches() const { return RangeEnd > RangeBegin; }
        bool InRange(int id) const { return id >= RangeBegin && id < RangeEnd; }
    };
    struct TComponent {
        std::vector<int> Members;  // FROM order
        std::vector<int> Links;    // order of discovery
    };
    // A member being walked: the links reaching it are taken from the last one down.
    struct TFrame {
        int Source;
        int NamingAt;         // the next link naming it, in Naming
        int Bound = INT_MAX;  // the links from here on are taken
        int Link = -1;        // the taken link whose datasources are being entered
        int NamedAt = 0, RangeAt = 0;
    };

    int IdOf(TznDatasourceBase* datasource);
    void Collect(const std::vector<TznLink*>& onLinks);
    // The last untaken link before frame.Bound whose reach holds frame.Source; -1 when none.
    int NextLinkOf(TFrame& frame);
    void Fill(int seed);
    void PrepareLayout();
    void Lay(int component);
    void Place(int id, bool leftAll, bool rightAll);
    // The link's reach came down to one member: it connects that member if it concerns it.
    void Connect(int link);
    int FlagsSeenFrom(const TLink& link, int id) const;
    // Whether id may come next, once a member of its component is placed, and with which flags
    // (left * 2 + right).
    bool Ready(int id, int& flags) const;
    void Refresh(int id);
    // The flags of id's first old connecting link, a link to another datasource first.
    int FirstLinkFlags(int id) const;

    TznDatasourceGroup* Group;
    TLinksByOwner& Owned;
    const int Items;
    std::vector<TznDatasourceBase*> Sources;
    std::unordered_map<const TznDatasourceBase*, int> OtherIds;
    std::vector<TLink> Links;  // the ON links, in group order
    std::vector<int> Named;
    std::vector<int> NamingBegin, Naming;  // per id the links naming it, the last first
    // Joined tables: per position its table; per table its span and its reaching links by link
    // order (slots, for the walk) and by the owner's position (for the placing).
    std::vector<int> TableOf, TableBegin, TableEnd, SlotsBegin, SlotLink, SlotOf, ByOwnerAt;
    TMaxTree Reach;  // per slot its link's range end, until the link is taken
    std::vector<TComponent> Components;
    std::vector<int> ComponentOf;
    std::vector<char> Filled, Placed;
    TNextFree Unfilled, Unplaced;
    // Per table while placing: its first two unplaced positions, and how far its reaching
    // links by owner position are known to have at most one, and no, unplaced member left.
    std::vector<int> First, Second, SweptOne, SweptNone;
    std::vector<int> OrderOf;  // the place of each member in its component
    std::vector<std::vector<int>> Connecting;
    std::vector<int> Blocking;  // the member's reaching filters that do not connect it yet
    // Per member its old connecting links by the flags seen from it: joins, then filters.
    std::vector<std::array<int, 8>> FlagCounts;
    std::set<int> Next;  // the members ready to come next, by their place in the component
    std::vector<int> Touched;
    int Active = -1;
    size_t PlacedHere = 0;
    int NextRank = 0;
};

TJoinOrder::TJoinOrder(TznDatasourceGroup* group, const std::vector<TznLink*>& onLinks,
                       TLinksByOwner& owned)
    : Group(group), Owned(owned), Items(group->GetItemCount()), Unfilled(Items), Unplaced(Items) {
    for (int i = 0; i < Items; ++i) Sources.push_back(group->GetItem(i));
    Collect(onLinks);
}

int TJoinOrder::IdOf(TznDatasourceBase* datasource) {
    const int index = Group->IndexOfItem(datasource);
    if (index >= 0) return index;
    auto [found, added] = OtherIds.emplace(datasource, int(Sources.size()));
    if (added) Sources.push_back(datasource);
    return found->second;
}

void TJoinOrder::Collect(const std::vector<TznLink*>& onLinks) {
    // Each joined table starts at the first item or an item that follows a comma.
    TableOf.assign(size_t(Items), 0);
    for (int i = 0; i < Items; ++i) {
        if (i == 0 || !Group->GetItem(i)->GetJoinKind()) {
            if (i > 0) TableEnd.push_back(i);
            TableBegin.push_back(i);
        }
        TableOf[size_t(i)] = int(TableBegin.size()) - 1;
    }
    if (Items > 0) TableEnd.push_back(Items);
    for (TznLink* link : onLinks) {
        TLink state{link, IdOf(link->GetDatasourceOwner()), int(Named.size()), 0};
        for (TznDatasourceBase* named : link->GetDatasources()) Named.push_back(IdOf(named));
        state.NamedEnd = int(Named.size());
        state.Filter = NamesOneDatasource(link);
        state.New = link->IsNew;
        state.LeftAll = link->LeftAllRows;
        state.RightAll = link->RightAllRows;
        TznDatasourceBase* owner = link->GetDatasourceOwner();
        const int index = Group->IndexOfItem(owner);
        const TSQLJoinKind* kind = owner ? owner->GetJoinKind() : nullptr;
        // A cross join holds no ON, and the first of a FROM joins nothing: there a filter goes
        // to WHERE. A join that keeps all rows of its right side keeps them against the whole
        // joined table before it, which therefore stays one component with it; inner and left
        // joins may regroup.
        if (index > 0 && kind && !AstCast<TSQLJoinKindCross>(kind) &&
            (state.Filter || kind->KeepsAllRightRows())) {
            state.Table = TableOf[size_t(index)];
            state.RangeBegin = TableBegin[size_t(state.Table)];
            state.RangeEnd = index;
        }
        Links.push_back(state);
    }
    const size_t ids = Sources.size();
    NamingBegin.assign(ids + 1, 0);
    for (int id : Named) ++NamingBegin[size_t(id) + 1];
    std::partial_sum(NamingBegin.begin(), NamingBegin.end(), NamingBegin.begin());
    Naming.resize(Named.size());
    std::vector<int> at(NamingBegin.begin(), NamingBegin.end() - 1);
    for (size_t k = Links.size(); k-- > 0;)
        for (int i = Links[k].NamedBegin; i < Links[k].NamedEnd; ++i)
            Naming[size_t(at[size_t(Named[size_t(i)])]++)] = int(k);
    const size_t tables = TableBegin.size();
    SlotsBegin.assign(tables + 1, 0);
    for (const TLink& link : Links)
        if (link.Reaches()) ++SlotsBegin[size_t(link.Table) + 1];
    std::partial_sum(SlotsBegin.begin(), SlotsBegin.end(), SlotsBegin.begin());
    SlotLink.resize(size_t(SlotsBegin.back()));
    SlotOf.assign(Links.size(), -1);
    at.assign(SlotsBegin.begin(), SlotsBegin.end() - 1);
    std::vector<int> ends(SlotLink.size());
    for (size_t k = 0; k < Links.size(); ++k) {
        if (!Links[k].Reaches()) continue;
        SlotOf[k] = at[size_t(Links[k].Table)]++;
        SlotLink[size_t(SlotOf[k])] = int(k);
        ends[size_t(SlotOf[k])] = Links[k].RangeEnd;
    }
    Reach.Assign(ends);
    ByOwnerAt = SlotLink;
    for (size_t t = 0; t < tables; ++t)
        std::stable_sort(
            ByOwnerAt.begin() + SlotsBegin[t], ByOwnerAt.begin() + SlotsBegin[t + 1],
            [this](int a, int b) { return Links[size_t(a)].RangeEnd < Links[size_t(b)].RangeEnd; });
}

int TJoinOrder::NextLinkOf(TFrame& frame) {
    int best = -1;
    const size_t source = size_t(frame.Source);
    // Named ones: its list runs from the last link down, and all above Bound are taken.
    for (; frame.NamingAt < NamingBegin[source + 1]; ++frame.NamingAt) {
        const int k = Naming[size_t(frame.NamingAt)];
        if (k < frame.Bound && Links[size_t(k)].Component < 0) {
            best = k;
            break;
        }
    }
    // Reaching ones: the last slot before Bound among its table's links whose range ends after
    // it (every range of the table starts at the table's start).
    if (frame.Source < Items) {
        const size_t table = size_t(TableOf[source]);
        const auto lo = SlotLink.begin() + SlotsBegin[table];
        const auto hi = std::lower_bound(lo, SlotLink.begin() + SlotsBegin[table + 1], frame.Bound);
        const int slot =
            Reach.LastAbove(int(lo - SlotLink.begin()), int(hi - SlotLink.begin()), frame.Source);
        if (slot >= 0) best = std::max(best, SlotLink[size_t(slot)]);
    }
    return best;
}

void TJoinOrder::Fill(int seed) {
    // A depth-first walk kept on the heap: one frame per datasource being walked. A frame takes
    // the links reaching its datasource from the last one down and enters, link by link, the
    // datasources each reaches (named ones first, then the range), walking each in turn.
    const int index = int(Components.size());
    Components.emplace_back();
    TComponent& component = Components.back();
    std::vector<TFrame> stack;
    auto enter = [&](int id) {
        Filled[size_t(id)] = 1;
        ComponentOf[size_t(id)] = index;
        if (id < Items) Unfilled.Take(id);
        component.Members.push_back(id);
        stack.push_back({id, NamingBegin[size_t(id)]});
    };
    enter(seed);
    while (!stack.empty()) {
        TFrame& frame = stack.back();
        if (frame.Link >= 0) {
            const TLink& link = Links[size_t(frame.Link)];
            int next = -1;
            while (link.NamedBegin + frame.NamedAt < link.NamedEnd &&
                   Filled[size_t(Named[size_t(link.NamedBegin + frame.NamedAt)])])
                ++frame.NamedAt;
            if (link.NamedBegin + frame.NamedAt < link.NamedEnd) {
                next = Named[size_t(link.NamedBegin + frame.NamedAt++)];
            } else if (link.Reaches()) {
                const int at = Unfilled.Find(std::max(frame.RangeAt, link.RangeBegin));
                if (at < link.RangeEnd) {
                    frame.RangeAt = at + 1;
                    next = at;
                }
            }
            if (next >= 0) {
                enter(next);  // frame may dangle from here on
                continue;
            }
            frame.Link = -1;
        }
        const int k = NextLinkOf(frame);
        if (k < 0) {
            stack.pop_back();
            continue;
        }
        TLink& link = Links[size_t(k)];
        link.Component = index;
        link.Rank = NextRank++;
        if (link.Reaches()) Reach.Clear(SlotOf[size_t(k)]);
        component.Links.push_back(k);
        frame.Bound = k;
        frame.Link = k;
        frame.NamedAt = 0;
        frame.RangeAt = link.RangeBegin;
    }
}

void TJoinOrder::PrepareLayout() {
    const size_t ids = Sources.size();
    Placed.assign(ids, 0);
    OrderOf.assign(ids, 0);
    Connecting.assign(ids, {});
    Blocking.assign(ids, 0);
    FlagCounts.assign(ids, {});
    for (const TComponent& component : Components)
        for (size_t i = 0; i < component.Members.size(); ++i)
            OrderOf[size_t(component.Members[i])] = int(i);
    const size_t tables = TableBegin.size();
    First.assign(TableBegin.begin(), TableBegin.end());
    Second.resize(tables);
    SweptNone.assign(SlotsBegin.begin(), SlotsBegin.end() - 1);
    SweptOne.resize(tables);
    for (size_t t = 0; t < tables; ++t) {
        Second[t] = std::min(First[t] + 1, TableEnd[t]);
        // A range of one member has one unplaced; every range holds its first member.
        for (SweptOne[t] = SlotsBegin[t];
             SweptOne[t] < SlotsBegin[t + 1] &&
             Links[size_t(ByOwnerAt[size_t(SweptOne[t])])].RangeEnd <= Second[t];
             ++SweptOne[t]) {
        }
    }
    for (TLink& link : Links) {
        // A link no walk took reaches no member: no member takes it.
        link.Decided = link.Component < 0;
        link.RangeLeft = std::min(link.RangeEnd - link.RangeBegin, 2);
        for (int i = link.NamedBegin; i < link.NamedEnd; ++i)
            link.NamedLeft += !link.InRange(Named[size_t(i)]);
        if (link.Filter && link.Reaches()) ++Blocking[size_t(link.Owner)];
    }
    for (size_t k = 0; k < Links.size(); ++k)
        if (!Links[k].Decided && Links[k].RangeLeft + Links[k].NamedLeft == 1) Connect(int(k));
}

int TJoinOrder::FlagsSeenFrom(const TLink& link, int id) const {
    const bool fromRight = SeenFromRight(link.Link, Sources[size_t(id)]);
    const bool leftAll = fromRight ? link.LeftAll : link.RightAll;
    const bool rightAll = fromRight ? link.RightAll : link.LeftAll;
    return int(leftAll) * 2 + int(rightAll);
}

void TJoinOrder::Connect(int k) {
    TLink& link = Links[size_t(k)];
    link.Decided = true;
    int id = -1;
    if (link.RangeLeft == 1) {
        id = First[size_t(link.Table)];
    } else {
        for (int i = link.NamedBegin; i < link.NamedEnd && id < 0; ++i) {
            const int named = Named[size_t(i)];
            if (!Placed[size_t(named)] && !link.InRange(named)) id = named;
        }
    }
    if (id < 0 || !Concerns(link.Link, Sources[size_t(id)])) return;
    Connecting[size_t(id)].push_back(k);
    if (!link.New)
        ++FlagCounts[size_t(id)][size_t((link.Filter ? 4 : 0) + FlagsSeenFrom(link, id))];
    if (link.Filter && link.Reaches() && link.Owner == id) --Blocking[size_t(id)];
    Refresh(id);
}

bool TJoinOrder::Ready(int id, int& flags) const {
    flags = 0;
    // A filter keeps its owner after the members before it in its joined table.
    if (Blocking[size_t(id)] > 0) return false;
    // A filter on one datasource (t.len > 100 in its ON) joins nothing: its flags are those of
    // the join it sits in, so they decide the kind only where no real link connects.
    const std::array<int, 8>& counts = FlagCounts[size_t(id)];
    for (const size_t filters : {size_t(0), size_t(4)}) {
        int kinds = 0;
        for (size_t f = 0; f < 4; ++f)
            if (counts[filters + f] > 0) {
                ++kinds;
                flags = int(f);
            }
        if (kinds > 1) return false;
        if (kinds == 1) return true;
    }
    return true;
}

void TJoinOrder::Refresh(int id) {
    if (ComponentOf[size_t(id)] != Active || Placed[size_t(id)] || PlacedHere == 0) return;
    int flags = 0;
    if (Ready(id, flags))
        Next.insert(OrderOf[size_t(id)]);
    else
        Next.erase(OrderOf[size_t(id)]);
}

int TJoinOrder::FirstLinkFlags(int id) const {
    // The text records which join holds a condition, not the order of the links: the flags
    // come from the member's own join when a link of it connects, else from the join that
    // stands first, so a reloaded text gives the same kind.
    auto before = [id](const TLink& a, const TLink* b) {
        if (!b) return true;
        if ((a.Owner == id) != (b->Owner == id)) return a.Owner == id;
        if (a.Owner != b->Owner) return a.Owner < b->Owner;
        return false;
    };
    const TLink* join = nullptr;
    const TLink* filter = nullptr;
    for (const int k : Connecting[size_t(id)]) {
        const TLink& link = Links[size_t(k)];
        if (link.New) continue;
        if (!link.Filter && before(link, join)) join = &link;
        if (link.Filter && before(link, filter)) filter = &link;
    }
    const TLink* first = join ? join : filter;
    return first ? FlagsSeenFrom(*first, id) : 0;
}

void TJoinOrder::Place(int id, bool leftAll, bool rightAll) {
    TznDatasourceBase* datasource = Sources[size_t(id)];
    std::vector<int>& connecting = Connecting[size_t(id)];
    std::sort(connecting.begin(), connecting.end(),
              [this](int a, int b) { return Links[size_t(a)].Rank > Links[size_t(b)].Rank; });
    for (const int k : connecting) {
        Links[size_t(k)].Taken = true;
        TznLink* link = Links[size_t(k)].Link;
        // The condition goes with the datasource that now joins its partner.
        if (link->GetDatasourceOwner() != datasource) {
            if (link->IsSimple()) link->Flip();
            Owned.MoveTo(link, datasource);
        }
    }
    const TastClass* kind = nullptr;
    if (!connecting.empty())
        kind = KindClassFor(leftAll, rightAll);
    else if (SupportsCrossJoin(datasource))
        kind = &TSQLJoinKindCross::StaticClass();
    Group->AddItem(datasource);
    Placed[size_t(id)] = 1;
    ++PlacedHere;
    Next.erase(OrderOf[size_t(id)]);
    Owned.SetKindClass(datasource, PlacedHere == 1 ? nullptr : kind);
    // What is left unplaced of the links reaching it: named ones here, ranges by their tables.
    Touched.clear();
    for (int i = NamingBegin[size_t(id)]; i < NamingBegin[size_t(id) + 1]; ++i) {
        TLink& link = Links[size_t(Naming[size_t(i)])];
        if (link.Decided || link.InRange(id)) continue;
        --link.NamedLeft;
        Touched.push_back(Naming[size_t(i)]);
    }
    if (id < Items) {
        Unplaced.Take(id);
        const size_t t = size_t(TableOf[size_t(id)]);
        if (id == First[t] || id == Second[t]) {
            First[t] = std::min(Unplaced.Find(TableBegin[t]), TableEnd[t]);
            Second[t] = First[t] < TableEnd[t] ? std::min(Unplaced.Find(First[t] + 1), TableEnd[t])
                                               : TableEnd[t];
            for (; SweptOne[t] < SlotsBegin[t + 1] &&
                   Links[size_t(ByOwnerAt[size_t(SweptOne[t])])].RangeEnd <= Second[t];
                 ++SweptOne[t]) {
                Links[size_t(ByOwnerAt[size_t(SweptOne[t])])].RangeLeft = 1;
                Touched.push_back(ByOwnerAt[size_t(SweptOne[t])]);
            }
            for (; SweptNone[t] < SlotsBegin[t + 1] &&
                   Links[size_t(ByOwnerAt[size_t(SweptNone[t])])].RangeEnd <= First[t];
                 ++SweptNone[t]) {
                Links[size_t(ByOwnerAt[size_t(SweptNone[t])])].RangeLeft = 0;
                Touched.push_back(ByOwnerAt[size_t(SweptNone[t])]);
            }
        }
    }
    // Each link comes down to one unplaced member once, one placing at a time.
    for (const int k : Touched) {
        const TLink& link = Links[size_t(k)];
        if (!link.Decided && link.RangeLeft + link.NamedLeft == 1) Connect(k);
    }
}

void TJoinOrder::Lay(int index) {
    const TComponent& component = Components[size_t(index)];
    const std::vector<int>& members = component.Members;
    Active = index;
    PlacedHere = 0;
    Next.clear();
    size_t first = 0;  // the first member not placed
    while (PlacedHere < members.size()) {
        while (Placed[size_t(members[first])]) ++first;
        int chosen = -1, flags = 0;
        if (PlacedHere == 0) {
            // The first member is one that nothing connects yet and nothing keeps back.
            for (const int id : members)
                if (Connecting[size_t(id)].empty() && Blocking[size_t(id)] == 0) {
                    chosen = id;
                    break;
                }
        } else if (!Next.empty()) {
            chosen = members[size_t(*Next.begin())];
            Ready(chosen, flags);
        }
        if (chosen < 0) {
            // None qualifies: the first, with the flags of its first old connecting link.
            chosen = members[first];
            flags = FirstLinkFlags(chosen);
        }
        Place(chosen, (flags & 2) != 0, (flags & 1) != 0);
        if (PlacedHere == 1)
            for (const int id : members) Refresh(id);
    }
    // A link no member took (its owner now stands before a partner) would write an ON that
    // names a later source: its condition goes to WHERE, which keeps an inner join's rows.
    for (const int k : component.Links) {
        if (Links[size_t(k)].Taken) continue;
        TznLink* link = Links[size_t(k)].Link;
        TznDatasourceBase* last = LastOfLink(Group, link);
        if (last != link->GetDatasourceOwner()) Owned.MoveToWhere(link, last);
    }
}

void TJoinOrder::Run() {
    const size_t ids = Sources.size();
    Filled.assign(ids, 0);
    ComponentOf.assign(ids, -1);
    for (int seed = Unfilled.Find(0); seed < Items; seed = Unfilled.Find(seed)) Fill(seed);
    // Members in FROM order; a datasource that is no item comes after them.
    for (TComponent& component : Components)
        std::stable_sort(component.Members.begin(), component.Members.end(),
                         [this](int a, int b) { return std::min(a, Items) < std::min(b, Items); });
    for (int i = Items; i-- > 0;) Group->RemoveItem(Sources[size_t(i)]);
    PrepareLayout();
    for (size_t i = 0; i < Components.size(); ++i) Lay(int(i));
}

}  // namespace

void ReorderDatasourceGroup(TznDatasourceGroup* group, bool canReorder, bool useJoinSyntax) {
    std::vector<TznLink*> links;
    for (int i = 0; i < group->GetLinkCount(); ++i) links.push_back(group->GetLink(i));
    if (useJoinSyntax) {
        TLinksByOwner owned(group);
        if (canReorder) {
            std::vector<TznLink*> onLinks;
            for (TznLink* link : links)
                if (!link->IsInWhere()) onLinks.push_back(link);
            TJoinOrder(group, onLinks, owned).Run();
            // A member that became the first of its component (its link to the partner went,
            // and nothing stands before it in its joined table) joins by a comma: what is left
            // of its ON goes to WHERE.
            MoveStrayOnConditionsToWhere(group, links, owned);
        } else {
            KeepOrderValid(group, links, owned);
        }
        JoinBracketedComponents(group, owned);
        // Whatever moved, an ON link's flags are those of the join that holds it: the next
        // reordering reads them.
        for (TznLink* link : links)
            if (!link->IsInWhere()) link->FlagsFromOwnerJoin();
    } else {
        GiveNewWhereLinksTheirKinds(links);
    }
    for (int i = 0; i < group->GetLinkCount(); ++i) group->GetLink(i)->IsNew = false;
}
