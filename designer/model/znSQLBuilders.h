// SQL builder components: non-visual objects that follow one query builder and give its query
// as formatted SQL text. After every change of the main query the query builder calls Refresh,
// which builds a fresh statement from the model and raises OnSQLUpdated; the text itself is
// written only when read, through an inner text builder with this component's layout options,
// so a layout change needs no rebuild: it only raises OnSQLUpdated again.
//
// The statement a builder keeps is a deep copy that holds nothing of the model (sub-queries
// written out, no proxy left), so freeing or rebuilding the model between two refreshes never
// leaves it pointing at freed objects. Builder and query builder tell each other when they go.
//
// TznSQLBuilderPlainText is the concrete component: its text builder wraps lines at the right
// margin (TSQLBuilderPiped).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "designer/model/znQBBase.h"
#include "sqlengine/znSQLBuilder.h"
#include "sqlengine/znStatements.h"

// Class reference of a text builder: makes one that writes into output.
using TSQLBuilderClass = std::unique_ptr<TSQLBuilder> (*)(std::string& output);

class TznBaseSQLBuilder : public IznQueryBuilderSQLBuilder {
public:
    using TNotifyEvent = std::function<void(TznBaseSQLBuilder* sender)>;

    // Leaves its query builder; raises nothing.
    ~TznBaseSQLBuilder() override;
    TznBaseSQLBuilder(const TznBaseSQLBuilder&) = delete;
    TznBaseSQLBuilder& operator=(const TznBaseSQLBuilder&) = delete;

    // Raised with the component as sender after each Refresh and after each layout change
    // (layout changes stay silent while the component is loading).
    TNotifyEvent OnSQLUpdated;

    // ---- the query followed ----
    TznQueryBuilderBase* GetQueryBuilder() const { return QueryBuilder; }
    // The same control does nothing. Otherwise leaves the old control, joins the new one and,
    // when there is one, refreshes at once.
    void SetQueryBuilder(TznQueryBuilderBase* queryBuilder);
    // Builds a fresh statement from the main query of the control (none without a control or
    // main query), then raises OnSQLUpdated, also while loading. A failing build propagates and
    // leaves no statement.
    void Refresh() override;
    // The control is going: it is forgotten without calling it.
    void QueryBuilderGone(TznQueryBuilderBase* queryBuilder) override;

    // The statement as the layout options write it now; empty without a statement.
    std::string GetSQL();
    // The statement built at the last Refresh, or nullptr.
    const TSQLSubSelectStatement* GetStatementAST() const { return StatementAST.get(); }

    // ---- layout options: those of the inner text builder ----
    int GetRightMargin() const { return SQLBuilder->RightMargin(); }
    void SetRightMargin(int value) { SQLBuilder->SetRightMargin(value); }
    TznKeywordFormat GetKeywordFormat() const { return SQLBuilder->KeywordFormat(); }
    void SetKeywordFormat(TznKeywordFormat value) { SQLBuilder->SetKeywordFormat(value); }
    bool GetQuoteAllIdentifiers() const { return SQLBuilder->QuoteAllIdentifiers(); }
    void SetQuoteAllIdentifiers(bool value) { SQLBuilder->SetQuoteAllIdentifiers(value); }
    // The formats are edited in place (their changes are reported) or copied in by the setters.
    TSQLBuilderSelectFormat& MainQueryFormat() { return SQLBuilder->MainQueryFormat(); }
    void SetMainQueryFormat(const TSQLBuilderSelectFormat& value) {
        SQLBuilder->SetMainQueryFormat(value);
    }
    TSQLBuilderSelectFormat& ExpressionsSubQueryFormat() {
        return SQLBuilder->ExpressionsSubQueryFormat();
    }
    void SetExpressionsSubQueryFormat(const TSQLBuilderSelectFormat& value) {
        SQLBuilder->SetExpressionsSubQueryFormat(value);
    }
    TSQLBuilderSelectFormat& FromSubQueryFormat() { return SQLBuilder->FromSubQueryFormat(); }
    void SetFromSubQueryFormat(const TSQLBuilderSelectFormat& value) {
        SQLBuilder->SetFromSubQueryFormat(value);
    }
    // The inner text builder, for option objects that edit it as a whole.
    TSQLBuilder& GetSQLBuilder() { return *SQLBuilder; }
    TSQLBuilderClass GetBuilderClass() const { return BuilderClass; }

    // ---- loading from stored properties ----
    // While loading, layout changes raise nothing; Loaded ends it and raises OnSQLUpdated once.
    void BeginLoading() { Loading = true; }
    void Loaded();
    bool IsLoading() const { return Loading; }

protected:
    // The text builder class is the virtual constructor a descendant chooses.
    explicit TznBaseSQLBuilder(TSQLBuilderClass builderClass);
    // Raises OnSQLUpdated unless loading.
    void DoSQLUpdated();

private:
    void Leave() noexcept;

    TSQLBuilderClass BuilderClass;
    std::string TextStream;  // what SQLBuilder writes
    std::unique_ptr<TSQLBuilder> SQLBuilder;
    TznQueryBuilderBase* QueryBuilder = nullptr;
    std::unique_ptr<TSQLSubSelectStatement> StatementAST;
    bool Loading = false;
};

// Formatted SQL wrapped at the right margin.
class TznSQLBuilderPlainText : public TznBaseSQLBuilder {
public:
    TznSQLBuilderPlainText();
    static std::unique_ptr<TSQLBuilder> NewBuilder(std::string& output);
};
