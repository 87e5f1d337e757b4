// The add-objects dialog over a large database: 10,000 tables and 2,000 views in 20 schemas.
// First show (schema filter and lists filled, the dialog painted), a change of the schema
// filter, and adding 20 selected tables with links from their foreign keys (each table has a
// key to the one before it in its schema).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <memory>
#include <string>
#include <vector>

#include "bench/offscreen_application.h"
#include "designer/model/znDatasources.h"
#include "designer/model/znLink.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/widgets/znAddObjectForm.h"
#include "designer/widgets/znAddObjectOptions.h"
#include "designer/widgets/znQueryBuilder.h"
#include "tests/designer/model/stand_in_part.h"
#include "tests/sqlengine/fake_metadata.h"

namespace {

constexpr int Schemas = 20;
constexpr int Tables = 10000;
constexpr int Views = 2000;

std::string SchemaName(int i) { return "schema" + std::to_string(i % Schemas); }
std::string TableName(int i) { return "table" + std::to_string(i); }

using TPart = TStandInPart;

// Adds to a FROM clause as a union part does: a FROM object per name, and a link per foreign
// key whose other table is already there.
class TTarget : public IznAddObjectTarget {
public:
    explicit TTarget(TznQueryBuilder* control) : Control(control) { Reset(); }
    ~TTarget() override { TznQueryBuilderControlOwner::FreeRoot(std::move(Part)); }
    void Reset() {
        if (Part) TznQueryBuilderControlOwner::FreeRoot(std::move(Part));
        Part = TznQueryBuilderControlOwner::CreateRoot<TPart>(Control);
        From = TznQueryBuilderControlOwner::Create<TznFromClause>(Part.get());
        From->LoadFromAST(NewNode<TSQLFromClause>(Control->GetSyntaxProvider()));
    }
    TznDatasource* AddObject(const std::string& name, const std::string& alias) override {
        auto* datasource = TznQueryBuilderControlOwner::Create<TznDataSourceObject>(From);
        datasource->LoadFromAST(Control->GetSyntaxProvider()->CreateFromObject(name, alias));
        return datasource;
    }
    TznDatasource* AddObjectFromText(const std::string& text, const std::string& alias) override {
        auto node = Control->GetSyntaxProvider()->ParseFromObject(text);
        (void)alias;
        auto* datasource = TznQueryBuilderControlOwner::Create<TznDataSourceObject>(From);
        datasource->LoadFromAST(std::move(node));
        return datasource;
    }
    void CreateLinksFromForeignKeys(TznDatasource* datasource) override {
        TznBaseSyntaxProvider* syntax = Control->GetSyntaxProvider();
        TSQLMetadataRelations relations;
        syntax->LoadRelations(Control->GetMetadataProvider(), *datasource->GetObjectName(),
                              relations);
        std::vector<TSQLFromSource*> sources;
        From->GetFromSources(sources);
        for (const auto& relation : relations) {
            std::vector<TznDatasource*> all;
            From->GetDatasources(all);
            for (TznDatasource* other : all) {
                if (other == datasource) continue;
                const std::string& otherName = other->GetObjectName()->GetName();
                if (otherName != relation->PrimaryKeyObject->GetName() &&
                    otherName != relation->ForeignKeyObject->GetName())
                    continue;
                // Qualified as the sources are named, so the columns bind to them.
                const bool otherIsPk = otherName == relation->PrimaryKeyObject->GetName();
                const std::string pk = (otherIsPk ? other : datasource)->GetObjectName()->GetQuotedText();
                const std::string fk = (otherIsPk ? datasource : other)->GetObjectName()->GetQuotedText();
                auto condition = syntax->ParseLogicalExpression(
                    pk + "." + relation->PrimaryKeyColumns[0] + " = " + fk + "." +
                        relation->ForeignKeyColumns[0],
                    true);
                TSQLSourceScope scope(sources.begin(), sources.end());
                condition->BindReferences(scope);
                From->AddLinkAST(nullptr, std::move(condition), false, true);
            }
        }
    }
    int Links() const { return From->GetLinkCount(); }

private:
    TznQueryBuilder* Control;
    std::unique_ptr<TPart> Part;
    TznFromClause* From = nullptr;
};

struct TLarge {
    TznSQL92SyntaxProvider Syntax;
    TFakeMetadata Metadata;
    std::unique_ptr<TznQueryBuilder> Control;
    std::unique_ptr<TTarget> Target;
    TznAddObjectForm* Form = nullptr;

    TLarge() {
        EnsureOffscreenApplication();
        for (int i = 0; i < Tables; ++i) {
            Metadata.Tables.push_back({SchemaName(i), TableName(i)});
            if (i >= Schemas)
                Metadata.Relations.push_back(
                    {TableName(i - Schemas), TableName(i), {"id"}, {"parent_id"}});
        }
        for (int i = 0; i < Views; ++i)
            Metadata.Views.push_back({SchemaName(i), "view" + std::to_string(i)});
        Control = std::make_unique<TznQueryBuilder>();
        Control->SetSyntaxProvider(&Syntax);
        Control->SetMetadataProvider(&Metadata);
        Control->resize(1024, 768);
        Control->show();
        Target = std::make_unique<TTarget>(Control.get());
        Control->AddObjectTargetProvider = [this] { return Target.get(); };
        // An error is a broken benchmark, never a message box waiting for a click.
        Control->ErrorReport = [](const QString& message) {
            qFatal("add failed: %s", qPrintable(message));
        };
        Control->GetMetadataLists().RefreshMetadata();
        // Made as the control makes it on first use; shown without a modal loop.
        Form = new TznAddObjectForm(Control.get());
    }
    ~TLarge() {
        delete Form;
        Target.reset();
        Control.reset();
    }
    // What ShowModal does before its modal loop, and the first paint.
    void FirstShow() {
        Control->GetAddObjectFormOptions().ListsLoaded = false;
        Form->ApplyFormOptions();
        Form->FillSchemas();
        Form->FillLists();
        Form->show();
        QApplication::processEvents();
    }
};

void BM_FirstShow(benchmark::State& state) {
    TLarge large;
    for (auto _ : state) {
        large.FirstShow();
        state.PauseTiming();
        large.Form->hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["tables"] = double(large.Form->lTables->count());
}
BENCHMARK(BM_FirstShow)->Unit(benchmark::kMillisecond);

void BM_SchemaFilterChange(benchmark::State& state) {
    TLarge large;
    large.FirstShow();
    int next = 1;
    for (auto _ : state) {
        // Between one schema and all objects, both ways.
        large.Form->cbSchemas->setCurrentIndex(next);
        QApplication::processEvents();
        next = next == 0 ? 1 + (next + 7) % Schemas : 0;
    }
}
BENCHMARK(BM_SchemaFilterChange)->Unit(benchmark::kMillisecond);

void BM_AddTwentyTablesWithLinks(benchmark::State& state) {
    TLarge large;
    large.FirstShow();
    // Twenty tables of one schema that form a chain of keys.
    large.Form->cbSchemas->setCurrentIndex(1);
    QApplication::processEvents();
    QListWidget* list = large.Form->lTables;
    int links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        large.Target->Reset();
        list->clearSelection();
        for (int i = 0; i < 20; ++i)
            for (QListWidgetItem* item :
                 list->findItems(QString::fromStdString(TableName(i * Schemas)), Qt::MatchExactly))
                item->setSelected(true);
        state.ResumeTiming();
        large.Form->bAddClick();
        links = large.Target->Links();
    }
    state.counters["links"] = links;
}
BENCHMARK(BM_AddTwentyTablesWithLinks)->Unit(benchmark::kMillisecond);

}  // namespace
