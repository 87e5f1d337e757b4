// The type library as data: the checked-in IDL-like dump of the whole library (every type,
// GUID, flag, help string, member, kind, dispatch identifier and enumeration value) must match
// what the tables give, so any drift shows as a diff. Set TESSALY_UPDATE_GOLDEN=1 to rewrite
// the file after a deliberate change, then read the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "activex/TessalyXControls_TLB.h"

namespace {

TEST(ComTypeLibrary, DumpMatchesTheGoldenFile) {
    std::string dump = DumpTypeLibrary(TessalyXControlsLibrary());
    if (std::getenv("TESSALY_UPDATE_GOLDEN")) {
        std::ofstream(TESSALY_TYPELIB_GOLDEN, std::ios::binary) << dump;
        GTEST_SKIP() << "golden file rewritten";
    }
    std::ifstream in(TESSALY_TYPELIB_GOLDEN, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << TESSALY_TYPELIB_GOLDEN;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(dump, golden.str());
}

TEST(ComTypeLibrary, InterfaceShapesThatHostsRelyOn) {
    const TTypeLibDesc& lib = TessalyXControlsLibrary();
    ASSERT_EQ(lib.Types.size(), 14u);
    EXPECT_EQ(TypeLibVersionText(lib), "1.0");

    // ITessalyX: 41 members, 75 entries; private identifiers 0xC9..0xEE without gaps.
    const TTypeDesc& x = TessalyXType("ITessalyX");
    EXPECT_EQ(x.Members.size(), 75u);
    std::set<std::string_view> names;
    std::set<DISPID> privateIds;
    for (const TMemberDesc& m : x.Members) {
        names.insert(m.Name);
        if (m.Id > 0) privateIds.insert(m.Id);
    }
    EXPECT_EQ(names.size(), 41u);
    EXPECT_EQ(privateIds.size(), 0xEEu - 0xC9u + 1);
    EXPECT_EQ(*privateIds.begin(), 0xC9);
    EXPECT_EQ(*privateIds.rbegin(), 0xEE);

    // The control's property-bag list: 34 read-write properties, in interface order.
    std::vector<TPropertyRef> props = ReadWriteProperties(x);
    ASSERT_EQ(props.size(), 34u);
    EXPECT_EQ(props.front().Name, "ConnectionString");
    EXPECT_EQ(props[2].Name, "SQL");
    EXPECT_EQ(props.back().Name, "QuoteAllIdentifiers");

    EXPECT_EQ(ReadWriteProperties(TessalyXType("ITessalyTreeOptions")).size(), 9u);
    EXPECT_EQ(ReadWriteProperties(TessalyXType("ISQLBuilderSelectFormat")).size(), 12u);

    const TTypeDesc& syntax = TessalyXType("TtsyxSyntax");
    ASSERT_EQ(syntax.Values.size(), 14u);
    EXPECT_EQ(syntax.Values.back().Name, "xsMySQL5");
    EXPECT_EQ(syntax.Values.back().Value, 23);
}

}  // namespace
