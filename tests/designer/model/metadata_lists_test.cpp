// The control's database object lists against a fake metadata provider: lazy loading of all
// three kinds at once, sorting of user and system objects given in mixed order, the host's
// filter events (quoted names in, unquoted names out, once per object and load), the object-kind
// tests, failures that leave the lists readable again, provider changes that force a reload, and
// the prefix filter used while typing.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "designer/model/znMetadataLists.h"
#include "designer/model/znSQL92SynProvider.h"

namespace {

// One object the fake database knows: schema (may be empty), own name, system flag.
struct FakeObject {
    std::string Schema, Name;
    bool System = false;
};

class FakeMetadata : public TznBaseMetadataProvider {
public:
    std::vector<FakeObject> Tables, Views, Procedures;
    int TableLoads = 0, ViewLoads = 0, ProcedureLoads = 0;
    bool FailViews = false;

    void LoadTables(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                    TSQLDatabaseObjectsList& system) override {
        ++TableLoads;
        Fill(Tables, user, system);
    }
    void LoadViews(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                   TSQLDatabaseObjectsList& system) override {
        ++ViewLoads;
        if (FailViews) throw std::runtime_error("connection lost");
        Fill(Views, user, system);
    }
    void LoadProcedures(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                        TSQLDatabaseObjectsList& system) override {
        ++ProcedureLoads;
        Fill(Procedures, user, system);
    }

private:
    static void Fill(const std::vector<FakeObject>& from, TSQLDatabaseObjectsList& user,
                     TSQLDatabaseObjectsList& system) {
        user.Clear();
        system.Clear();
        for (const FakeObject& o : from) {
            TSQLDatabaseObject* name = (o.System ? system : user).AddNew();
            name->AddInnerPart(o.Name);
            if (!o.Schema.empty()) name->AddOuterPart(o.Schema);
        }
    }
};

std::vector<std::string> Texts(const TznObjectNameList& list) {
    std::vector<std::string> texts;
    for (const TznObjectNameItem& item : list) {
        EXPECT_NE(item.Object, nullptr);
        if (item.Object) {
            EXPECT_EQ(item.Object->GetText(), item.Text);
        }
        texts.push_back(item.Text);
    }
    return texts;
}

std::unique_ptr<TSQLQualifiedName> Name(TznBaseSyntaxProvider* syntax,
                                        std::vector<std::string> outermostFirst) {
    auto name = std::make_unique<TSQLQualifiedName>(syntax);
    for (std::string& part : outermostFirst) name->AddInnerPart(std::move(part));
    return name;
}

class MetadataListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Mixed order, user and system interleaved, schemas on some names, and two tables whose
        // names differ only in case.
        Db.Tables = {
            {"dbo", "orders"},
            {"", "Zeta"},
            {"sys", "objects", true},
            {"dbo", "Customers"},
            {"", "alpha"},
            {"", "catalog", true},
            {"DBO", "ORDERS"},
            {"dbo", "Order Details"},
            {"sys", "Columns", true},
            {"sales", "Order"},
        };
        Db.Views = {{"dbo", "v_late"}, {"", "recent"}, {"sys", "tables", true}};
        Db.Procedures = {{"dbo", "sp_who", true}, {"", "refresh_totals"}};
        Lists.SetSyntaxProvider(&Syntax);
        Lists.SetMetadataProvider(&Db);
    }

    TznSQL92SyntaxProvider Syntax;
    FakeMetadata Db;
    TznMetadataObjectLists Lists;
};

TEST_F(MetadataListsTest, FirstRequestLoadsAllKindsSortedUserBeforeSystem) {
    EXPECT_FALSE(Lists.IsLoaded());
    TznObjectNameList views;
    Lists.GetViews(views, true);
    // One load of every kind, however many requests follow.
    EXPECT_EQ(Db.TableLoads, 1);
    EXPECT_EQ(Db.ViewLoads, 1);
    EXPECT_EQ(Db.ProcedureLoads, 1);
    EXPECT_TRUE(Lists.IsLoaded());
    EXPECT_EQ(Texts(views), (std::vector<std::string>{"dbo.v_late", "recent", "sys.tables"}));

    TznObjectNameList tables;
    Lists.GetTables(tables, true);
    // More parts first, then upper-cased parts from the outermost inwards; names equal but for
    // case keep their load order. System objects follow the user objects, sorted apart.
    EXPECT_EQ(Texts(tables),
              (std::vector<std::string>{"dbo.Customers", "dbo.Order Details", "dbo.orders",
                                        "DBO.ORDERS", "sales.Order", "alpha", "Zeta", "sys.Columns",
                                        "sys.objects", "catalog"}));
    Lists.GetTables(tables, false);
    EXPECT_EQ(tables.size(), 7u);
    EXPECT_EQ(tables.back().Text, "Zeta");

    TznObjectNameList procedures;
    Lists.GetProcedures(procedures, false);
    EXPECT_EQ(Texts(procedures), std::vector<std::string>{"refresh_totals"});
    EXPECT_EQ(Db.TableLoads, 1);
}

TEST_F(MetadataListsTest, KindTestsReadTheUnfilteredListsWithoutLoading) {
    auto orders = Name(&Syntax, {"Dbo", "oRDERS"});
    auto view = Name(&Syntax, {"recent"});
    auto systemTable = Name(&Syntax, {"SYS", "objects"});
    // Before a load: nothing is anything, and nothing was read.
    EXPECT_FALSE(Lists.IsTable(*orders));
    EXPECT_EQ(Db.TableLoads, 0);

    // A filter that hides a table keeps it a table.
    Lists.OnFilterTable = [](const std::string& name, bool& visible) {
        if (name == "dbo.orders" || name == "DBO.ORDERS") visible = false;
    };
    TznObjectNameList tables;
    Lists.GetTables(tables, true);
    for (const TznObjectNameItem& item : tables) EXPECT_NE(SQLUpperCase(item.Text), "DBO.ORDERS");
    EXPECT_TRUE(Lists.IsTable(*orders));
    EXPECT_TRUE(Lists.IsTable(*systemTable));
    EXPECT_FALSE(Lists.IsView(*orders));
    EXPECT_TRUE(Lists.IsView(*view));
    EXPECT_FALSE(Lists.IsTable(*view));
    // The schema is part of the name: orders alone is not dbo.orders.
    EXPECT_FALSE(Lists.IsTable(*Name(&Syntax, {"orders"})));
    EXPECT_TRUE(Lists.IsProcedure(*Name(&Syntax, {"DBO", "SP_WHO"})));
}

TEST_F(MetadataListsTest, FilterSeesQuotedNamesOncePerObjectAndLoad) {
    std::vector<std::string> seen;
    Lists.OnFilderView = [&seen](const std::string& name, bool& visible) {
        EXPECT_TRUE(visible);
        seen.push_back(name);
        if (name == "recent") visible = false;
    };
    Lists.OnFilterTable = [&seen](const std::string& name, bool& visible) {
        seen.push_back(name);
        // The quoted form of a name with a blank, and of a keyword, as the dialect writes it.
        if (name == "dbo.\"Order Details\"" || name == "sales.\"Order\"") visible = false;
    };
    TznObjectNameList views;
    Lists.GetViews(views, true);
    Lists.GetViews(views, true);
    EXPECT_EQ(seen, (std::vector<std::string>{"dbo.v_late", "recent", "sys.tables"}));
    EXPECT_EQ(Texts(views), (std::vector<std::string>{"dbo.v_late", "sys.tables"}));

    seen.clear();
    TznObjectNameList tables;
    Lists.GetTables(tables, false);
    EXPECT_EQ(seen.size(), 10u);  // system objects are filtered too, even when not asked for
    EXPECT_EQ(Texts(tables), (std::vector<std::string>{"dbo.Customers", "dbo.orders", "DBO.ORDERS",
                                                       "alpha", "Zeta"}));

    // A filter changed after filtering waits for the next load.
    Lists.OnFilderView = nullptr;
    Lists.GetViews(views, false);
    EXPECT_EQ(Texts(views), std::vector<std::string>{"dbo.v_late"});
    Lists.RefreshMetadata();
    EXPECT_EQ(Db.ViewLoads, 2);
    Lists.GetViews(views, false);
    EXPECT_EQ(Texts(views), (std::vector<std::string>{"dbo.v_late", "recent"}));
}

TEST_F(MetadataListsTest, RefreshRunsTheHooksInOrderAndReadsTheProviderAgain) {
    std::vector<std::string> events;
    Lists.OnBusyCursor = [&events](bool on) { events.push_back(on ? "busy" : "idle"); };
    Lists.OnMetadataReloading = [&events, this] {
        // Before anything is read.
        events.push_back("reloading after " + std::to_string(Db.TableLoads));
    };
    TznObjectNameList tables;
    Lists.GetTables(tables, false);
    EXPECT_EQ(events, (std::vector<std::string>{"busy", "reloading after 0", "idle"}));

    Db.Tables = {{"", "fresh"}};
    Lists.GetTables(tables, false);  // still the old load
    EXPECT_EQ(tables.size(), 7u);
    Lists.RefreshMetadata();
    EXPECT_FALSE(Lists.IsFiltered(mokTables));
    Lists.GetTables(tables, false);
    EXPECT_EQ(Texts(tables), std::vector<std::string>{"fresh"});
}

TEST_F(MetadataListsTest, MissingProvidersRaiseBeforeAnythingChanges) {
    struct Case {
        const char* id;
        bool syntax, metadata;
        const char* message;
    };
    const Case cases[] = {
        {"no-metadata", true, false, "No metadata provider!"},
        {"no-syntax", false, true, "No syntax provider!"},
        {"neither", false, false, "No syntax provider!"},
    };
    for (const Case& c : cases) {
        TznMetadataObjectLists lists;
        lists.SetSyntaxProvider(c.syntax ? &Syntax : nullptr);
        lists.SetMetadataProvider(c.metadata ? &Db : nullptr);
        bool reloading = false;
        lists.OnMetadataReloading = [&reloading] { reloading = true; };
        TznObjectNameList list = {{"kept", nullptr}};
        for (int kind = mokTables; kind <= mokProcedures; ++kind) {
            try {
                lists.GetObjects(TznMetadataObjectKind(kind), list, true);
                ADD_FAILURE() << c.id << ": no error";
            } catch (const EznMetadataListsError& e) {
                EXPECT_STREQ(e.what(), c.message) << c.id;
            }
        }
        EXPECT_THROW(lists.RefreshMetadata(), EznMetadataListsError) << c.id;
        EXPECT_EQ(list.size(), 1u) << c.id;
        EXPECT_FALSE(reloading) << c.id;
        EXPECT_FALSE(lists.IsLoaded()) << c.id;
    }
    EXPECT_EQ(Db.TableLoads, 0);
    TznMetadataObjectLists none;
    EXPECT_THROW(none.CreateObjectLists(), EznMetadataListsError);
    EXPECT_FALSE(none.HasObjectLists());
}

TEST_F(MetadataListsTest, FailedLoadKeepsWhatLoadedAndTriesAgainNextTime) {
    Db.FailViews = true;
    int idle = 0;
    Lists.OnBusyCursor = [&idle](bool on) { idle += on ? 0 : 1; };
    TznObjectNameList tables = {{"kept", nullptr}};
    EXPECT_THROW(Lists.GetTables(tables, false), std::runtime_error);
    EXPECT_EQ(idle, 1);  // the cursor came back
    EXPECT_FALSE(Lists.IsLoaded());
    EXPECT_EQ(tables.size(), 1u);
    // The tables had loaded before the views failed.
    EXPECT_TRUE(Lists.IsTable(*Name(&Syntax, {"dbo", "Customers"})));

    Db.FailViews = false;
    Lists.GetTables(tables, false);
    EXPECT_EQ(Db.TableLoads, 2);
    EXPECT_EQ(tables.size(), 7u);
    EXPECT_TRUE(Lists.IsLoaded());

    // A failing reload after a good one keeps the loaded flag as it was.
    Db.FailViews = true;
    EXPECT_THROW(Lists.RefreshMetadata(), std::runtime_error);
    EXPECT_TRUE(Lists.IsLoaded());
}

TEST_F(MetadataListsTest, FilterThatThrowsLeavesTheKindUnfiltered) {
    int calls = 0;
    Lists.OnFilterTable = [&calls](const std::string&, bool&) {
        if (++calls == 3) throw std::runtime_error("host failed");
    };
    TznObjectNameList tables = {{"kept", nullptr}};
    EXPECT_THROW(Lists.GetTables(tables, true), std::runtime_error);
    EXPECT_FALSE(Lists.IsFiltered(mokTables));
    EXPECT_EQ(tables.size(), 1u);
    Lists.GetTables(tables, true);
    EXPECT_TRUE(Lists.IsFiltered(mokTables));
    EXPECT_EQ(tables.size(), 10u);
    EXPECT_EQ(calls, 3 + 10);
    EXPECT_EQ(Db.TableLoads, 1);  // filtering again does not load again
}

TEST_F(MetadataListsTest, ChangingEitherProviderReadsTheListsAgain) {
    TznObjectNameList tables;
    Lists.GetTables(tables, false);
    auto customers = Name(&Syntax, {"dbo", "Customers"});
    ASSERT_TRUE(Lists.IsTable(*customers));

    // Another database: nothing of the old one is answered for, and the next request reads it.
    FakeMetadata other;
    other.Tables = {{"hr", "staff"}, {"", "Customers"}};
    Lists.SetMetadataProvider(&other);
    EXPECT_FALSE(Lists.IsLoaded());
    EXPECT_FALSE(Lists.IsTable(*customers));
    Lists.GetTables(tables, false);
    EXPECT_EQ(Texts(tables), (std::vector<std::string>{"hr.staff", "Customers"}));
    EXPECT_EQ(other.TableLoads, 1);

    // Setting the same provider again changes nothing.
    Lists.SetMetadataProvider(&other);
    EXPECT_TRUE(Lists.IsLoaded());

    // Another dialect: new empty lists made with it, read again on the next request.
    TznSQL92SyntaxProvider dialect2;
    Lists.SetSyntaxProvider(&dialect2);
    EXPECT_FALSE(Lists.IsLoaded());
    ASSERT_TRUE(Lists.HasObjectLists());
    EXPECT_EQ(Lists.GetUserList(mokTables)->GetSyntaxProvider(), &dialect2);
    EXPECT_EQ(Lists.GetUserList(mokTables)->GetCount(), 0);
    Lists.GetTables(tables, false);
    EXPECT_EQ(other.TableLoads, 2);
    EXPECT_EQ(tables.front().Object->SyntaxProvider, &dialect2);

    // No dialect: the lists are gone and requests say why.
    Lists.SetSyntaxProvider(nullptr);
    EXPECT_FALSE(Lists.HasObjectLists());
    EXPECT_FALSE(Lists.IsTable(*customers));
    EXPECT_THROW(Lists.GetTables(tables, false), EznMetadataListsError);
    Lists.SetSyntaxProvider(&Syntax);
    Lists.GetTables(tables, false);
    EXPECT_EQ(other.TableLoads, 3);
}

TEST(ObjectNamePrefixFilter, NarrowsWhileTypingAndWidensOnBackspace) {
    TznSQL92SyntaxProvider syntax;
    TSQLDatabaseObjectsList names(&syntax, true);
    TznObjectNameList list;
    for (auto [schema, name] :
         std::vector<std::pair<std::string, std::string>>{{"dbo", "Orders"},
                                                          {"dbo", "OrderLines"},
                                                          {"", "orbit"},
                                                          {"sales", "Customers"},
                                                          {"", "dbo_extra"},
                                                          {"ops", "Queue"}}) {
        TSQLDatabaseObject* object = names.AddNew();
        object->AddInnerPart(name);
        if (!schema.empty()) object->AddOuterPart(schema);
        list.push_back({object->GetText(), object});
    }
    TznObjectNamePrefixFilter filter(list);
    EXPECT_EQ(filter.Matches().size(), list.size());

    struct Step {
        const char* typed;
        std::vector<int> expected;
    };
    // Own name or whole dotted name, any case; backspace and a fresh start widen again.
    const Step steps[] = {
        {"o", {0, 1, 2, 5}}, {"OR", {0, 1, 2}},        {"ord", {0, 1}},    {"orderl", {1}},
        {"orderlx", {}},     {"ord", {0, 1}},          {"dbo", {0, 1, 4}}, {"DBO.", {0, 1}},
        {"dbo.orders", {0}}, {"", {0, 1, 2, 3, 4, 5}}, {"sales.c", {3}},   {"cust", {3}},
    };
    for (const Step& s : steps) EXPECT_EQ(filter.Apply(s.typed), s.expected) << s.typed;
}

}  // namespace
