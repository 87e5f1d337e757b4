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
    {"categories", {"category_id", "name"}},
    {"orders", {"order_id", "customer_id", "ordered_on"}},
    {"order_lines", {"order_id", "line_no", "product_id", "quantity"}},
    {"products", {"product_id", "category_id", "supplier_id", "name", "price"}},
};

// A control whose metadata knows the given tables' columns, on a database that folds bare
// names to lower case.
struct TModel : THeadlessBuilder {
    explicit TModel(const TFields& fields = {}) {
        Metadata.FoldsToLower = true;
        for (const auto& [table, columns] : fields)
            Metadata.Fields["select * from " + table] = columns;
    }
    TznUnionSubQuery* Part(int index = 0) { return modeltest::PartsOf(Control).at(size_t(index)); }
    TznDatasource* Datasource(int index, int part = 0) {
        return modeltest::DatasourcesOf(*Part(part)).at(size_t(index));
    }
    std::vector<TznLink*> Links(int part = 0) { return modeltest::LinksOf(*Part(part)); }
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
        for (TznDatasourceBase* side :
             {static_cast<TznDatasourceBase*>(link->GetLeftDatasource()),
              static_cast<TznDatasourceBase*>(link->GetRightDatasource())})
            if (side) {
                EXPECT_TRUE(group->Contains(side, true)) << id;
            }
    }
}

// The text reloads to itself with the same metadata; a text that does not reload fails this
// case alone.
void ExpectFixedPoint(const TFields& fields, const std::string& built, const std::string& id) {
    TModel again(fields);
    try {
        EXPECT_EQ(again.Load(built), built) << id;
    } catch (const std::exception& e) {
        ADD_FAILURE() << id << ": the built text does not reload: " << e.what();
    }
}

struct TEditCase {
    const char* Id;
    const char* Text;
    std::function<void(TModel&)> Edit;
    const char* Expected;
    const TFields* Fields = &ShopFields;
};

void RunEdits(const std::vector<TEditCase>& cases,
              const std::vector<TFakeMetadata::TRelation>& relations = {}) {
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.Id);
        TModel m(*c.Fields);
        m.Metadata.Relations = relations;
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

// What a removal leaves in an ON stays with its join while a table stands before it; in the
// first table of the FROM it goes to WHERE. Brackets around one source go.
TEST(EditMeaning, EditsLeaveNoOnWithoutAJoin) {
    const char* const leftJoin =
        "Select * From s Left Join o On o.ship_via = s.id And o.freight > 800";
    RunEdits({
        {"join-link-removed", leftJoin, [](TModel& m) { m.Links().at(0)->Free(); },
         "Select * From s Left Join o On o.freight > 800", &NoFields},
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
        // The groups that end in a removal (left empty, or dissolving one into another) are
        // not reached again by the datasource that is still ending.
        {"bracket-left-empty", "Select * From a, (b)", [](TModel& m) { m.Datasource(1)->Free(); },
         "Select * From a", &NoFields},
        {"brackets-in-brackets-dissolve",
         "Select * From a Inner Join ((b Inner Join c On c.id = b.id)) On b.id = a.id",
         [](TModel& m) { m.Datasource(1)->Free(); }, "Select * From a, c", &NoFields},
        // Brackets hold a join, never a list: unlinked members cross join.
        {"bracketed-join-unlinked",
         "Select * From a Left Join (p Inner Join q On q.id = p.id) On p.a = a.id",
         [](TModel& m) { m.Links(0).back()->Free(); },
         "Select * From a Left Join (p Cross Join q) On p.a = a.id", &NoFields},
    });
}

// A join whose ON filters only its own table keeps its kind and its ON through edits of the
// FROM around it; a condition stays in the ON of the join it was written in.
TEST(EditMeaning, AFilteredJoinKeepsItsKindAndItsOn) {
    auto addAndRemove = [](TModel& m) { m.Part()->AddObject("e")->Free(); };
    RunEdits({
        {"table-added-and-removed", "Select * From s Right Join o On o.freight > 800",
         addAndRemove, "Select * From s Right Join o On o.freight > 800", &NoFields},
        {"table-linked-to-the-first", "Select * From s Full Join o On o.freight > 800",
         [](TModel& m) {
             TznDatasource* e = m.Part()->AddObject("e");
             m.Part()->CreateLink(e, "id", m.Datasource(0), "id");
         },
         "Select * From s Full Join o On o.freight > 800 Inner Join e On e.id = s.id",
         &NoFields},
        // The link that joined the table before it goes: with no link left to that table it
        // follows a comma; the filtered join keeps its kind and its ON.
        {"link-before-it-removed",
         "Select * From a Inner Join s On s.id = a.id Right Join o On o.freight > 800",
         [](TModel& m) { m.Links().at(0)->Free(); },
         "Select * From a, s Right Join o On o.freight > 800", &NoFields},
        // After a comma the joined table starts anew: the filtered join stays with its partner.
        {"after-a-comma", "Select * From a, s Right Join o On o.freight > 800", addAndRemove,
         "Select * From a, s Right Join o On o.freight > 800", &NoFields},
        {"link-of-its-join-removed",
         "Select * From a Inner Join t On a.id = t.a_id And t.ms > 5 Right Join g On g.id = "
         "t.g_id",
         [](TModel& m) { m.Links().at(0)->Free(); },
         "Select * From a Inner Join t On t.ms > 5 Right Join g On g.id = t.g_id", &NoFields},
    });
}

// A row with criteria set back to Expression writes them in WHERE, as a criterion typed on an
// Expression row goes.
TEST(EditMeaning, CriteriaOfARowSetBackToExpressionAreWritten) {
    auto grouping = [](std::vector<const char*> texts) {
        return [texts](TModel& m) {
            for (const char* text : texts) m.Row(0)->SetGroupingText(text);
        };
    };
    RunEdits({
        {"group-by-and-back", "Select name, price From products Where name Like 'G%'",
         grouping({"Group By", "Expression"}),
         "Select products.name, products.price From products Where products.name Like 'G%'"},
        {"having-to-expression",
         "Select name From products Group By name Having name Like 'G%'",
         grouping({"Expression"}),
         "Select products.name From products Where products.name Like 'G%'"},
        {"aggregate-to-expression", "Select Max(price) From products Having Max(price) > 5",
         grouping({"Expression"}),
         "Select products.price From products Where products.price > 5"},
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
        {"union-by-name",
         "Select name From customers Union Select name From suppliers Order By name",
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
        // A place inside a "*" is a column of the table: the sort goes by that column. Where
        // the table's columns are not known, the place stays a plain number.
        {"position-inside-all-columns", "Select *, name From products Order By 2", off(1),
         "Select * From products Order By products.category_id"},
        {"position-behind-all-columns", "Select *, name From products Order By 6", off(1),
         "Select * From products Order By products.name"},
        {"position-behind-all-columns-of-an-unknown-table", "Select *, name From t Order By 2",
         off(1), "Select * From t Order By 2", &NoFields},
        // Behind a name.* of a known table the place counts its columns.
        {"position-behind-table-columns", "Select products.*, name From products Order By 6",
         off(0), "Select products.name From products Order By 1"},
        // A union sorts by result columns only: a name that a name.* gives too is ambiguous,
        // so the place; with the width unknown, the result name.
        {"union-name-also-inside-table-columns",
         "Select categories.*, name From categories Union Select supplier_id, name, country "
         "From suppliers",
         [](TModel& m) { m.Row(1)->SetSortType(stAscending); },
         "Select categories.*, categories.name From categories Union Select "
         "suppliers.supplier_id, suppliers.name, suppliers.country From suppliers Order By 3"},
        {"union-position-behind-unknown-columns",
         "Select t.*, t.a From t Union Select u.*, u.b From u Order By a",
         [](TModel& m) { m.Row(1)->SetSortType(stDescending); },
         "Select t.*, t.a From t Union Select u.*, u.b From u Order By a Desc", &NoFields},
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
        // A schema does not change the name a source answers to.
        {"same-table-added-with-its-schema", "Select products.* From products",
         [](TModel& m) { m.Part()->AddObject("public.products"); },
         "Select products.* From products, public.products products1"},
    });
}

// A foreign key gives one link between two datasources, however often the metadata lists it:
// the shop's metadata lists a self-reference from both of its sides.
TEST(EditMeaning, AForeignKeyGivesOneLink) {
    using TRelation = TFakeMetadata::TRelation;
    const std::vector<TRelation> relations = {
        {"customers", "customers", {"customer_id"}, {"referred_by"}},
        {"customers", "orders", {"customer_id"}, {"customer_id"}},
        {"customers", "customers", {"customer_id"}, {"referred_by"}},
    };
    auto addAgain = [](const char* table) {
        return [table](TModel& m) {
            TznDatasource* added = m.Part()->AddObject(table);
            m.Part()->CreateLinksFromForeignKeys(added);
        };
    };
    RunEdits(
        {
            {"self-reference-listed-twice",
             "Select * From customers Inner Join orders On orders.customer_id = "
             "customers.customer_id",
             addAgain("customers"),
             "Select * From customers Inner Join orders On orders.customer_id = "
             "customers.customer_id "
             "Inner Join customers customers1 On customers1.customer_id = customers.referred_by "
             "And "
             "customers1.customer_id = orders.customer_id"},
            {"link-already-drawn",
             "Select * From customers c Inner Join orders o On o.customer_id = c.customer_id",
             [](TModel& m) { m.Part()->CreateLinksFromForeignKeys(m.Datasource(1)); },
             "Select * From customers c Inner Join orders o On o.customer_id = c.customer_id"},
        },
        relations);
    TModel m(ShopFields);
    m.Metadata.Relations = relations;
    m.Load(
        "Select * From customers Inner Join orders On orders.customer_id = customers.customer_id");
    addAgain("customers")(m);
    EXPECT_EQ(m.Links().size(), 3u);
}

// A criterion on a row whose expression holds an aggregate anywhere belongs to HAVING.
TEST(EditMeaning, CriteriaOnAggregateExpressionsGoToHaving) {
    auto criterion = [](int row, const char* text) {
        return [row, text](TModel& m) { m.Row(row)->SetCriterionText(0, text); };
    };
    RunEdits({
        {"aggregate-inside-an-expression",
         "Select c.name, Sum(l.quantity) / 10 From customers c, order_lines l Group By c.name",
         criterion(1, "> 1"),
         "Select c.name, Sum(l.quantity) / 10 From customers c, order_lines l Group By c.name "
         "Having Sum(l.quantity) / 10 > 1"},
        {"aggregate-in-a-function-argument",
         "Select c.name, Abs(Max(l.quantity) - 3) From customers c, order_lines l Group By c.name",
         criterion(1, "< 2"),
         "Select c.name, Abs(Max(l.quantity) - 3) From customers c, order_lines l Group By "
         "c.name Having Abs(Max(l.quantity) - 3) < 2"},
        // A sub-query's aggregate is over its own rows: the outer row is not grouped.
        {"aggregate-only-inside-a-sub-query",
         "Select c.name, (Select Max(l.quantity) From order_lines l) From customers c",
         criterion(1, "> 1"),
         "Select c.name, (Select Max(l.quantity) From order_lines l) From customers c Where "
         "(Select Max(l.quantity) From order_lines l) > 1"},
        {"plain-expression-stays-in-where",
         "Select c.name, l.quantity / 10 From customers c, order_lines l", criterion(1, "> 1"),
         "Select c.name, l.quantity / 10 From customers c, order_lines l Where l.quantity / 10 > "
         "1"},
    });
}

// The first build is already the text that reloads to itself: an OR column keeps its brackets,
// and a column bound through a field list is written with a qualifier that binds it back to
// the same source, even beside another source answering to that qualifier.
TEST(EditMeaning, TheFirstBuildIsTheFixedPoint) {
    const TFields onlyLowerA = {{"a", {"x"}}};
    RunEdits({
        {"or-column-in-an-or", "Select x From t Where (c = 1 Or e = 2) Or (d = 3 And e = 5)",
         [](TModel&) {}, "Select x From t Where (c = 1 Or e = 2) Or (d = 3 And e = 5)", &NoFields},
        {"same-subject-or-column", "Select x From t Where (x = 1 Or x = 2) Or x = 3",
         [](TModel&) {}, "Select x From t Where (x = 1 Or x = 2) Or x = 3", &NoFields},
        {"qualifier-of-two-sources", "Select * From a, (A Join c On x = 1)", [](TModel&) {},
         "Select * From a, (A Inner Join c On a.x = 1)", &onlyLowerA},
    });
}

// A row shown or hidden keeps its conditions, written where a reload puts them: the rows of the
// SELECT list first, then the others, so the text reopens unchanged.
TEST(EditMeaning, ConditionsAreWrittenInTheOrderALoadGivesThem) {
    auto show = [](int row) { return [row](TModel& m) { m.Row(row)->SetOutput(true); }; };
    RunEdits({
        {"criteria-only-row-shown", "Select name From products Where price > 5 And category_id = 2",
         show(2),
         "Select products.name, products.category_id From products Where "
         "products.category_id = 2 And products.price > 5"},
        {"output-row-hidden", "Select name, price From products Where name > 'B' And price > 5",
         [](TModel& m) { m.Row(0)->SetOutput(false); },
         "Select products.price From products Where products.price > 5 And products.name > 'B'"},
        {"group-by-row-shown",
         "Select Count(*) From products Group By category_id, supplier_id Having category_id > 1 "
         "And supplier_id > 1",
         show(2),
         "Select Count(*), products.supplier_id From products Group By products.supplier_id, "
         "products.category_id Having products.supplier_id > 1 And products.category_id > 1"},
        // Rows a column meets first come after those met in earlier columns, also inside a
        // bracketed AND of an OR column.
        {"criterion-typed-in-an-or-column",
         "Select name From products Where price = 1 Or category_id = 0 Or (category_id < "
         "supplier_id And product_id = 0)",
         [](TModel& m) { m.Row(3)->SetCriterionText(0, "> 0"); },
         "Select products.name From products Where (products.price = 1 And products.product_id "
         "> 0) Or products.category_id = 0 Or (products.product_id = 0 And "
         "products.category_id < products.supplier_id)"},
        {"in-a-sub-query",
         "Select c.name From customers c Where Exists (Select * From orders o Where o.customer_id "
         "= c.customer_id And o.ordered_on > '2024-01-01')",
         [](TModel& m) {
             auto* sub = dynamic_cast<TznSubQuery*>(m.Control.GetSubQueries().back());
             sub->FirstUnionPart()->GetSelectList()->Items(2)->SetOutput(true);
         },
         "Select c.name From customers c Where Exists(Select *, o.ordered_on From orders o Where "
         "o.ordered_on > '2024-01-01' And o.customer_id = c.customer_id)"},
    });
}

// A name the text delimited names that exact spelling: it keeps its delimiters unless the
// spelling is what folding the bare name gives. Names the catalogue reports that the database
// reaches only delimited are written delimited too.
TEST(EditMeaning, DelimitedNamesKeepTheirSpelling) {
    const TFields orderItems = {{"\"OrderItem\"", {"OrderItemId", "qty"}}};
    RunEdits({
        {"mixed-case",
         "Select \"UnitPrice\", \"oi\".\"Qty\" As \"Total\" From \"OrderItem\" \"oi\" Where "
         "\"oi\".\"Qty\" > 1 Order By \"Total\"",
         [](TModel&) {},
         "Select \"UnitPrice\", \"oi\".\"Qty\" As \"Total\" From \"OrderItem\" \"oi\" Where "
         "\"oi\".\"Qty\" > 1 Order By \"Total\"",
         &NoFields},
        {"upper-case-needs-none", "Select \"TITLE\" From \"BOOKS\"", [](TModel&) {},
         "Select TITLE From BOOKS", &NoFields},
        {"delimited-and-bare-are-two-rows", "Select \"Title\" From t Where title = 1",
         [](TModel&) {}, "Select \"Title\" From t Where title = 1", &NoFields},
        {"field-rows-of-catalogue-spellings", "Select * From \"OrderItem\"",
         [](TModel& m) {
             m.Part()->GetSelectList()->AddFieldRow(m.Datasource(0), "OrderItemId");
             m.Part()->GetSelectList()->AddFieldRow(m.Datasource(0), "qty");
         },
         "Select *, \"OrderItem\".\"OrderItemId\", \"OrderItem\".qty From \"OrderItem\"",
         &orderItems},
        {"typed-catalogue-spelling", "Select * From \"OrderItem\"",
         [](TModel& m) {
             m.Row(0)->SetExpressionText("*");
             m.Row(1)->SetExpressionText("OrderItemId");
             m.Row(1)->SetOutput(true);
             m.Row(1)->SetCriterionText(0, "> 2");
         },
         "Select *, \"OrderItem\".\"OrderItemId\" From \"OrderItem\" Where "
         "\"OrderItem\".\"OrderItemId\" > 2",
         &orderItems},
    });
}

// Two decisions that stand: brackets put around a union part and taken away again keep its
// union operator (Union All is not silently made Union), and switching off every output writes
// an empty select list, which the user fills and a load gives back as it is (all columns, «*»,
// would reload as a row of its own).
TEST(EditMeaning, BracketsKeepTheUnionOperatorAndNoOutputWritesAnEmptySelectList) {
    const char* const unions =
        "Select a From ta Union All Select b From tb Except Select c From tc Order By 1";
    TznUnionGroup* group = nullptr;
    RunEdits({
        {"enclose-keeps-union-all", unions,
         [&](TModel& m) { group = m.Part(1)->EncloseWithBrackets(); },
         "Select a From ta Union All (Select b From tb) Except Select c From tc Order By 1",
         &NoFields},
        {"enclose-and-remove", unions,
         [](TModel& m) { m.Part(1)->EncloseWithBrackets()->RemoveBrackets(); },
         "Select a From ta Union All Select b From tb Except Select c From tc Order By 1",
         &NoFields},
        {"every-output-off", "Select name, price From products",
         [](TModel& m) {
             m.Row(0)->SetOutput(false);
             m.Row(1)->SetOutput(false);
         },
         "Select From products"},
    });
    EXPECT_NE(group, nullptr);
}

// A derived table's window: the field names it was last told to show.
class TFieldWindow : public IznModelControl, public IznDatasourceWindow {
public:
    void SetVisible(bool) override {}
    void ApplyTableLook() override {}
    void ShowFieldNames(const std::vector<std::string>& names, bool) override { Shown = names; }
    void GetBounds(int& left, int& top, int& width, int& height) const override {
        left = top = 0, width = height = 10;
    }
    void MoveTo(int, int) override {}
    void Resize(int, int) override {}
    void AutofitSize() override {}
    void ResetWidth() override {}
    void PlaceFree() override {}
    std::vector<std::string> Shown;
};

class TFieldWindowFactory : public IznControlFactory {
public:
    std::unique_ptr<IznModelControl> CreateControl(TznQueryBuilderControlOwner& owner,
                                                   int index) override {
        if (index != 0 || !dynamic_cast<TznDataSourceQuery*>(&owner)) return nullptr;
        auto window = std::make_unique<TFieldWindow>();
        Window = window.get();
        return window;
    }
    TFieldWindow* Window = nullptr;
};

// When the database cannot describe a derived table's query as edited, its field list is
// empty, the datasource carries the error for its window, and the control's event reports it;
// the edit itself stands and raises nothing.
TEST(EditMeaning, ADerivedTableWhoseFieldsFailShowsNoneAndReportsIt) {
    TModel m(ShopFields);
    TFieldWindowFactory factory;
    m.Control.SetControlFactory(&factory);
    m.Control.CreateModelControls();
    m.Metadata.Fields["select * from (Select customers.name From customers) q"] = {"name"};
    m.Load("Select q.name From (Select name From customers) q");
    auto* derived = dynamic_cast<TznDataSourceQuery*>(m.Datasource(0));
    ASSERT_NE(derived, nullptr);
    ASSERT_NE(factory.Window, nullptr);
    EXPECT_EQ(factory.Window->Shown, std::vector<std::string>{"name"});
    const std::string failing =
        "select * from (Select customers.name, customers.customer_id From customers) q";
    m.Metadata.Failing.insert(failing);
    auto* sub = dynamic_cast<TznSubQuery*>(derived->GetSubQuery());
    TznSelectItem* row = sub->FirstUnionPart()->GetSelectList()->Items(1);
    row->SetExpressionText("customer_id");
    std::vector<std::string> reported;
    m.Control.OnFieldListError = [&](TznQueryBuilderBase*, TznDatasource* datasource,
                                     const std::string& message) {
        EXPECT_EQ(datasource, derived);
        reported.push_back(message);
    };
    EXPECT_NO_THROW(row->SetOutput(true));
    EXPECT_EQ(reported, std::vector<std::string>{"cannot open: " + failing});
    EXPECT_EQ(derived->GetFieldListError(), "cannot open: " + failing);
    EXPECT_TRUE(row->GetOutput()) << "the edit stands";
    EXPECT_TRUE(derived->GetFromSource()->FieldNames.empty());
    EXPECT_TRUE(factory.Window->Shown.empty());
    EXPECT_EQ(m.Control.GetSQL(),
              "Select q.name From (Select customers.name, customers.customer_id From customers) q");
    // Back to a query the database describes: the list follows, with no error.
    EXPECT_NO_THROW(row->SetOutput(false));
    EXPECT_EQ(factory.Window->Shown, std::vector<std::string>{"name"});
    EXPECT_TRUE(derived->GetFieldListError().empty());
    EXPECT_EQ(reported.size(), 1u);
    m.Control.DestroyModelControls();
}

}  // namespace
