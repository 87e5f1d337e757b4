// Shared helpers of the query model tests: a headless query builder on the SQL-92 dialect
// with a fake metadata provider, a recording SQL builder, and the standing property every
// model test suite keeps: a statement the engine accepts loads into the model and builds a
// text that parses again, and loading that text builds it again unchanged.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "designer/model/znLink.h"
#include "designer/model/znQBBase.h"
#include "designer/model/znQuery.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znUnionSubQuery.h"
#include "fuzz/model_roundtrip.h"
#include "sqlengine/znStatements.h"
#include "tests/sqlengine/fake_metadata.h"

namespace modeltest {

// Counts the refreshes the control asks for.
class TRecordingSQLBuilder : public IznQueryBuilderSQLBuilder {
public:
    void Refresh() override {
        ++Refreshes;
        if (ThrowOnRefresh) throw std::runtime_error("refresh failed");
    }
    int Refreshes = 0;
    bool ThrowOnRefresh = false;
};

// A control with both providers set and no user interface; its deferred work runs on Run().
struct THeadlessBuilder {
    TznSQL92SyntaxProvider Syntax;
    TFakeMetadata Metadata;
    TznQueryBuilderBase Control;

    THeadlessBuilder() {
        Control.SetSyntaxProvider(&Syntax);
        Control.SetMetadataProvider(&Metadata);
    }
    ~THeadlessBuilder() { Control.SetSyntaxProvider(nullptr); }

    int Run() { return Control.GetHeadlessServices().RunDeferred(); }
    // SetSQL and the deferred load, then the model's text.
    std::string Load(std::string_view text) {
        Control.SetSQL(text);
        Run();
        return Control.GetSQL();
    }
};

// ---- the model's objects, as the designer shows them ----

// The main query's union parts in visual order.
inline std::vector<TznUnionSubQuery*> PartsOf(const TznQueryBuilderBase& control) {
    auto* query = dynamic_cast<TznSubQuery*>(control.GetMainQuery());
    return query ? query->GetPartOrder() : std::vector<TznUnionSubQuery*>();
}

// The part's datasources in FROM order.
inline std::vector<TznDatasource*> DatasourcesOf(const TznUnionSubQuery& part) {
    std::vector<TznDatasource*> all;
    part.GetFromClause()->GetDatasources(all);
    return all;
}

// The links of the part's FROM clause and of its nested groups.
inline std::vector<TznLink*> LinksOf(const TznUnionSubQuery& part) {
    std::vector<TznLink*> links;
    std::vector<TznDatasourceGroup*> groups{part.GetFromClause()};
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

// The standing property of the model for one accepted statement; gives the built text.
inline std::string ExpectModelRoundTrip(std::string_view text) {
    std::string built;
    {
        THeadlessBuilder first;
        built = first.Load(text);
        EXPECT_FALSE(first.Control.HasPendingSQL()) << text;
    }
    TznSQL92SyntaxProvider syntax;
    EXPECT_NO_THROW(syntax.ParseSelectStatement(built)) << "built text does not parse: " << built;
    THeadlessBuilder second;
    const std::string again = second.Load(built);
    EXPECT_EQ(again, built) << "from: " << text;
    // Without field lists an unqualified column binds to nothing, which hides every fault that
    // depends on binding: the property must hold with them too.
    EXPECT_EQ(fuzzcheck::CheckModelRoundTrip(text), "");
    return built;
}

}  // namespace modeltest
