// Join ordering of a datasource group: the members are split into connected components of
// their ON links, each component is laid out so that every member follows the members it
// joins to, and every member gets the join kind its links call for (a comma for the first of
// a component, a join for a linked one, a cross join or a comma for an unlinked one). A member
// whose ON filters only its own table stays joined, with its kind and its ON, to the members
// before it. Runs without recursion, so deep or wide FROM clauses need no stack.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class TastClass;
class TznDatasourceBase;
class TznDatasourceGroup;
class TznLink;

// The datasources each ON link joins, for one reorder: those its condition names, and, where
// the owner's join needs them, the members before it in its joined table (back to the member
// after a comma): a condition naming only its owner (a filter on the owner's own table) keeps
// the owner after them, with its kind and its ON; a right or full join keeps them all in its
// left side.
using TLinkReach = std::unordered_map<const TznLink*, std::vector<TznDatasourceBase*>>;
TLinkReach ReachOfLinks(const TznDatasourceGroup* group, const std::vector<TznLink*>& links);

// One connected component; lives only during one reorder.
class TDatasourcesSet {
public:
    explicit TDatasourcesSet(const TLinkReach& reach) : Reach(&reach) {}
    std::vector<TznDatasourceBase*> Datasources;  // not owned
    std::vector<TznLink*> Links;                  // ON links, in order of discovery

    // Flood fill from datasource over the remaining links; what it takes leaves the lists.
    void AddDatasource(TznDatasourceBase* datasource,
                       std::vector<TznDatasourceBase*>& remainingDatasources,
                       std::vector<TznLink*>& remainingLinks);
    // Puts the members in the order in which they stand in items.
    void SortBy(const std::vector<TznDatasourceBase*>& items);
    // Appends the members to the group's items, each after the members it joins to.
    void AppendTo(TznDatasourceGroup* group);

    using TPlaced = std::unordered_set<const TznDatasourceBase*>;
    // The datasources the link joins (its reach).
    const std::vector<TznDatasourceBase*>& Joined(const TznLink* link) const;
    // The link concerns datasource and datasource is the only one of the datasources it joins
    // not yet placed.
    bool Connects(const TznLink* link, const TznDatasourceBase* datasource,
                  const TPlaced& placed) const;
    // Whether datasource may come next: the members its filters keep before it are placed,
    // and its old connecting links agree on the all-rows flags. leftAll/rightAll receive the
    // flags of its first old connecting link (else false). Links that name datasource alone
    // count only when no other link connects it.
    bool CanAddNext(const TznDatasourceBase* datasource, const TPlaced& placed, bool& leftAll,
                    bool& rightAll) const;
    // The flags of datasource's first old connecting link, a link to another datasource first.
    void FirstLinkFlags(const TznDatasourceBase* datasource, const TPlaced& placed, bool& leftAll,
                        bool& rightAll) const;
    // The link's flags as they were when AppendTo began, read from datasource's side.
    void FlagsSeenFrom(const TznLink* link, const TznDatasourceBase* datasource, bool& leftAll,
                       bool& rightAll) const;
    std::unordered_map<const TznLink*, std::pair<bool, bool>> AllRows;
    // The join kind class for datasource placed next (nullptr: a comma); the connecting links
    // leave the set and move to datasource, turned so their right side is datasource.
    const TastClass* JoinKindFor(TznDatasourceBase* datasource, const TPlaced& placed,
                                 bool leftAll, bool rightAll);

private:
    const TLinkReach* Reach;
};

// The whole reorder of one group (JOIN mode, or the kinds of new WHERE links in WHERE mode);
// when reordering is forbidden the order and kinds stay, but no ON is left where it cannot
// stand; clears the links' new flags in every case.
void ReorderDatasourceGroup(TznDatasourceGroup* group, bool canReorder, bool useJoinSyntax);
