// Join ordering of a datasource group: the members are split into connected components of
// their ON links, each component is laid out so that every member follows the members it
// joins to, and every member gets the join kind its links call for (a comma for the first of
// a component, a join for a linked one, a cross join or a comma for an unlinked one). A member
// whose ON filters only its own table stays joined, with its kind and its ON, to the members
// before it. Runs without recursion, so deep or wide FROM clauses need no stack, in time
// n log n and memory linear in the members and links.
#pragma once

class TznDatasourceGroup;

// The whole reorder of one group (JOIN mode, or the kinds of new WHERE links in WHERE mode);
// when reordering is forbidden the order and kinds stay, but no ON is left where it cannot
// stand; clears the links' new flags in every case.
//
// In JOIN mode an ON link joins the datasources its condition names, and, where the owner's
// join needs them, the members before it in its joined table (back to the member after a
// comma), its reach: a condition naming only its owner (a filter on the owner's own table)
// keeps the owner after them, with its kind and its ON; a right or full join keeps them all in
// its left side. Components are the datasources joined by reaches. A member comes next when
// the members its filters keep before it are placed and its connecting links (those whose
// reach holds no other unplaced member) agree on the all-rows flags, the first such member in
// FROM order; when none does, the first member, with the flags of its first connecting link.
void ReorderDatasourceGroup(TznDatasourceGroup* group, bool canReorder, bool useJoinSyntax);
