// The metadata provider base: empty object and relation lists, field lists only through an
// implementation's OpenDataset, and the foreign-key relation record.
#include <gtest/gtest.h>

#include "fake_metadata.h"
#include "test_syntax.h"
#include "tree_helpers.h"

using namespace tree;

namespace {

// One syntax provider shared by every test in this file; P is the pointer the tree helpers take.
TTestSyntax gSyntax;
TTestSyntax* const P = &gSyntax;

// The base provider empties each list it is given, stale entries included, and adds nothing to it.
TEST(MetadataBase, ListsAreEmptiedAndStayEmpty) {
    TznBaseMetadataProvider base;
    TSQLDatabaseObjectsList user(P, true), system(P, true);
    user.AddNew()->AddInnerPart("stale");
    system.AddNew()->AddInnerPart("stale");
    base.LoadTables(P, user, system);
    EXPECT_EQ(user.GetCount() + system.GetCount(), 0);
    user.AddNew();
    base.LoadViews(P, user, system);
    EXPECT_EQ(user.GetCount(), 0);
    user.AddNew();
    base.LoadProcedures(P, user, system);
    EXPECT_EQ(user.GetCount(), 0);

    TSQLMetadataRelations relations;
    relations.push_back(std::make_unique<TSQLMetadataRelation>());
    base.LoadRelations(*NameOf<TSQLQualifiedName>(P, "t"), relations);
    EXPECT_TRUE(relations.empty());
}

TEST(MetadataBase, FieldNamesNeedAnImplementation) {
    TznBaseMetadataProvider base;
    std::vector<std::string> list = {"stale"};
    // The list is cleared before the base throws, so a caller never sees stale names.
    EXPECT_THROW(base.GetFieldNames("select * from t", list), EznAbstractError);
    EXPECT_TRUE(list.empty());

    // So a table's field list fails with the base, and the failure reaches LoadMetadata.
    auto table = Table(P, "t");
    EXPECT_THROW(table->LoadMetadata(&base), EznAbstractError);

    // When no dataset can be opened, GetFieldNames returns an empty list instead of throwing.
    struct TNoDataset : TznBaseMetadataProvider {
        bool CanOpenDataset() const override { return false; }
    } closed;
    list = {"stale"};
    EXPECT_NO_THROW(closed.GetFieldNames("select * from t", list));
    EXPECT_TRUE(list.empty());
}

TEST(MetadataBase, FieldNamesComeInOrder) {
    TFakeMetadata fake;
    fake.Fields["select * from t"] = {"id", "name", "id2"};
    std::vector<std::string> list = {"stale"};
    fake.GetFieldNames("select * from t", list);
    EXPECT_EQ(list, (std::vector<std::string>{"id", "name", "id2"}));
    // The fake records each query it is asked for, once per call.
    EXPECT_EQ(fake.Asked, std::vector<std::string>{"select * from t"});
}

TEST(MetadataRelation, TwoColumnKeyPairsColumnsInKeyOrder) {
    TFakeMetadata fake;
    // lines is the foreign-key side of the first two relations; the third does not mention it, so
    // it is left out.
    fake.Relations = {{"orders", "lines", {"id", "rev"}, {"order_id", "order_rev"}},
                      {"parts", "lines", {"pid"}, {"part"}},
                      {"a", "b", {"x"}, {"y"}}};
    TSQLDatabaseObjectsList user(P, true), system(P, true);
    gSyntax.LoadTables(&fake, user, system);  // gives the fake its syntax provider
    TSQLMetadataRelations relations;
    fake.LoadRelations(*NameOf<TSQLQualifiedName>(P, "lines"), relations);
    ASSERT_EQ(relations.size(), 2u);
    const TSQLMetadataRelation& r = *relations[0];
    // Columns are paired by position: id with order_id, rev with order_rev.
    EXPECT_EQ(r.PrimaryKeyColumns, (std::vector<std::string>{"id", "rev"}));
    EXPECT_EQ(r.ForeignKeyColumns, (std::vector<std::string>{"order_id", "order_rev"}));
    // Object names compare without regard to case, so LINES matches the foreign-key side, while
    // the primary-key side names orders.
    EXPECT_TRUE(
        gSyntax.SameObjectName(*r.ForeignKeyObject, *NameOf<TSQLQualifiedName>(P, "LINES")));
    EXPECT_FALSE(
        gSyntax.SameObjectName(*r.PrimaryKeyObject, *NameOf<TSQLQualifiedName>(P, "lines")));
    // Either side counts.
    fake.LoadRelations(*NameOf<TSQLQualifiedName>(P, "orders"), relations);
    // The list held two entries before this call, so a size of one shows that it is replaced, not
    // appended to.
    EXPECT_EQ(relations.size(), 1u);
}

}  // namespace
