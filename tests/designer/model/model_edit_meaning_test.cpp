// Statements loaded with field lists and relations from the metadata, then edited the way the
// designer edits them: the model builds the text a user expects, that text reloads to itself,
// and no edit leaves a datasource, link or name pointing where it no longer belongs. Each table
// row is a statement, the edit, and the text afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "designer/model/znLink.h"
#include "designer/model/znQuery.h"
#include "designer/model/znSelectList.h"
#include "designer/model/znUnionSubQuery.h"
#include "model_test_support.h"

namespace {

using modeltest::THeadlessBuilder;
using TFields = std::map<std::string, std::vector<std::string>>;

// The shop's tables as far as these cases need their columns.
const TFields ShopFields = {
    {"customers", {"customer_id", "name", "email", "referred_by"}},
    {"suppliers", {"supplier_id", "name", "country"}},
    {"orders", {"order_id", "customer_id", "ordered_on"}},
    {"order_lines", {"order_id", "line_no", "product_id", "quantity"}},
    {"products", {"product_id", "category_id", "supplier_id", "name", "price"}},
};

// A control whose metadata knows the given tables' columns.
struct TModel : THeadlessBuilder {
    explicit TModel(const TFields& fields = {}) {
        for (const auto& [table, columns] : fields) Metadata.Fields["select * from " + table] = columns;
    }
    TznSubQuery* Query() { return dynamic_cast<TznSubQuery*>(Control.GetMainQuery()); }
    TznUnionSubQuery* Part(int index = 0) { return Query()->GetPartOrder().at(size_t(index)); }
    TznDatasource* Datasource(int index, int part = 0) {
        std::vector<TznDatasource*> all;
        Part(part)->GetFromClause()->GetDatasources(all);
        return all.at(size_t(index));
    }
    // The links of the part's FROM clause and of its nested groups.
    std::vector<TznLink*> Links(int part = 0) {
        std::vector<TznLink*> links;
        std::vector<TznDatasourceGroup*> groups{Part(part)->GetFromClause()};
        while (!groups.empty()) {
            TznDatasourceGroup* group = groups.back();
            groups.pop_back();
            for (int i = 0; i < group->GetLinkCount(); ++i) links.push_back(group->GetLink(i));
            for (int i = 0; i < group->GetItemCount(); ++i)
                if (auto* nested = dynamic_cast<TznDatasourceGroup*>(group->GetItem(i)))
                    groups.push_back(nested);
        }
        return links;
    }
    TznSelectItem* Row(int index, int part = 0) {
        return Part(part)->GetSelectList()->Items(index);
    }
};

// Every datasource a link lists or draws is still in the link's group.
void ExpectLinksInPlace(TModel& m, const std::string& id) {
    for (TznLink* link : m.Links()) {
        TznDatasourceGroup* group = link->GetDatasourceGroup();
        for (TznDatasourceBase* listed : link->GetDatasources())
            EXPECT_GE(group->IndexOfItem(listed), 0) << id;
        for (TznDatasourceBase* side : {static_cast<TznDatasourceBase*>(link->GetLeftDatasource()),
                                        static_cast<TznDatasourceBase*>(link->GetRightDatasource())})
            if (side) {
                EXPECT_TRUE(group->Contains(side, true)) << id;
            }
    }
}

// The text reloads to itself with the same metadata.
void ExpectFixedPoint(const TFields& fields, const std::string& built, const std::string& id) {
    TModel again(fields);
    EXPECT_EQ(again.Load(built), built) << id;
}

struct TEditCase {
    const char* Id;
    const char* Text;
    std::function<void(TModel&)> Edit;
    const char* Expected;
    const TFields* Fields = &ShopFields;
};

void RunEdits(const std::vector<TEditCase>& cases) {
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.Id);
        TModel m(*c.Fields);
        m.Load(c.Text);
        c.Edit(m);
        const std::string built = m.Control.GetSQL();
        EXPECT_EQ(built, c.Expected);
        ExpectLinksInPlace(m, c.Id);
        ExpectFixedPoint(*c.Fields, built, c.Id);
    }
}

const TFields NoFields;

// Removing a datasource takes every link whose condition names it, whichever side it is on.
TEST(EditMeaning, RemovingADatasourceTakesEveryLinkThatNamesIt) {
    RunEdits({
        {"owner-of-a-three-table-link",
         "Select * From a Inner Join b On a.id = b.id Inner Join c On a.k + b.k = c.k",
         [](TModel& m) { m.Datasource(0)->Free(); }, "Select * From b, c", &NoFields},
        {"comma-source-of-a-three-table-link", "Select * From a, b Inner Join c On a.x + b.y = c.z",
         [](TModel& m) { m.Datasource(0)->Free(); }, "Select * From b, c", &NoFields},
        {"middle-of-a-three-table-link",
         "Select * From a Inner Join b On a.id = b.id Inner Join c On a.k + b.k = c.k",
         [](TModel& m) { m.Datasource(1)->Free(); }, "Select * From a, c", &NoFields},
        {"inside-a-bracketed-join",
         "Select * From a Inner Join (b Inner Join c On b.id = c.id) On a.k + b.k = c.k",
         [](TModel& m) { m.Datasource(0)->Free(); },
         "Select * From (b Inner Join c On b.id = c.id)", &NoFields},
    });
}

// What a removal leaves in an ON that no longer joins anything goes to WHERE, and brackets
// around one source go.
TEST(EditMeaning, EditsLeaveNoOnWithoutAJoin) {
    const char* const leftJoin =
        "Select * From s Left Join o On o.ship_via = s.id And o.freight > 800";
    RunEdits({
        {"join-link-removed", leftJoin, [](TModel& m) { m.Links().at(0)->Free(); },
         "Select * From s, o Where o.freight > 800", &NoFields},
        {"joined-partner-removed", leftJoin, [](TModel& m) { m.Datasource(0)->Free(); },
         "Select * From o Where o.freight > 800", &NoFields},
        {"bracketed-join-left-with-one",
         "Select * From a Left Join (p Inner Join q On q.id = p.id) On p.a = a.id",
         [](TModel& m) { m.Datasource(2)->Free(); }, "Select * From a Left Join p On p.a = a.id",
         &NoFields},
        {"bracketed-join-left-with-its-partner",
         "Select * From a Left Join (p Inner Join q On q.id = p.id) On q.a = a.id",
         [](TModel& m) { m.Datasource(1)->Free(); }, "Select * From a Left Join q On q.a = a.id",
         &NoFields},
    });
}

// An ORDER BY that names an output (by its alias, by its place, for a union by its result
// name) keeps naming that output whatever the metadata or the other rows say.
TEST(EditMeaning, OrderByNamesTheOutputItMeant) {
    auto off = [](int row) { return [row](TModel& m) { m.Row(row)->SetOutput(false); }; };
    RunEdits({
        {"alias-over-a-column-of-the-same-name",
         "Select product_id, Sum(quantity) As quantity From order_lines Group By product_id "
         "Order By quantity Desc",
         [](TModel&) {},
         "Select order_lines.product_id, Sum(order_lines.quantity) As quantity From order_lines "
         "Group By order_lines.product_id Order By quantity Desc"},
        {"alias-row-switched-off",
         "Select product_id, Sum(quantity) As quantity From order_lines Group By product_id "
         "Order By quantity Desc",
         off(1),
         "Select order_lines.product_id From order_lines Group By order_lines.product_id Order "
         "By Sum(order_lines.quantity) Desc"},
        {"union-by-name", "Select name From customers Union Select name From suppliers Order By name",
         [](TModel&) {},
         "Select customers.name From customers Union Select suppliers.name From suppliers Order "
         "By name"},
        {"union-sorted-in-the-grid", "Select name From customers Union Select name From suppliers",
         [](TModel& m) { m.Row(0)->SetSortType(stDescending); },
         "Select customers.name From customers Union Select suppliers.name From suppliers Order "
         "By name Desc"},
        {"union-of-expressions-by-place",
         "Select name, price * 2 From products Union Select name, 0 From suppliers Order By 2",
         [](TModel&) {},
         "Select products.name, products.price * 2 From products Union Select suppliers.name, 0 "
         "From suppliers Order By 2"},
        {"position-after-an-earlier-output-goes", "Select name, price From products Order By 2",
         off(0), "Select products.price From products Order By 1"},
        {"position-of-an-output-that-goes", "Select name, price From products Order By 2", off(1),
         "Select products.name From products Order By products.price"},
        {"position-off-and-on", "Select name, price From products Order By 2",
         [](TModel& m) {
             m.Row(0)->SetOutput(false);
             m.Row(0)->SetOutput(true);
         },
         "Select products.name, products.price From products Order By 2"},
    });
}

// name.* answers to the source called so: an aliased copy of the table is known by its alias.
TEST(EditMeaning, AllColumnsOfATableKeepTheirSource) {
    RunEdits({
        {"aliased-copy-later",
         "Select products.* From products, products p2 Where products.product_id = 1 And "
         "p2.product_id = 2",
         [](TModel&) {},
         "Select products.* From products, products p2 Where products.product_id = 1 And "
         "p2.product_id = 2"},
        {"same-table-added-again", "Select products.* From products",
         [](TModel& m) { m.Part()->AddObject("products"); },
         "Select products.* From products, products products1"},
    });
}

}  // namespace
