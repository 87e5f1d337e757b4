// The proxy node of a sub-query held by the model.
#include "designer/model/znSubQueryProxy.h"

#include "designer/model/znQBBase.h"
#include "sqlengine/znSQLBuilder.h"

namespace {

// The caption being written on this thread: its output and how many characters it needs.
struct TCaptionWrite {
    const std::string* Output;
    std::size_t Limit;
};
// This is null outside TznCaptionText; nested caption writes save and restore the outer value.
thread_local const TCaptionWrite* CaptionWrite = nullptr;

// The sub-query's statement as it builds now; an empty statement without the sub-query.
std::unique_ptr<TSQLSubSelectStatement> BuiltStatement(TznQueryBuilderControlOwner* subQuery,
                                                       TznBaseSyntaxProvider* provider) {
    if (subQuery) {
        std::unique_ptr<TastNode> built = subQuery->BuildAST();
        if (auto* statement = AstCast<TSQLSubSelectStatement>(built.get())) {
            // Ownership moves to the typed pointer only once the cast succeeds; any other built
            // node is freed and an empty statement is returned.
            built.release();
            return std::unique_ptr<TSQLSubSelectStatement>(statement);
        }
    }
    return NewNode<TSQLSubSelectStatement>(provider);
}

// Whether the caption being written already has more than its limit of characters (UTF-8
// characters, as AbbreviateCaption counts them).
bool CaptionHasEnough() {
    if (!CaptionWrite) return false;
    std::size_t chars = 0;
    for (const char c : *CaptionWrite->Output)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++chars > CaptionWrite->Limit)
            return true;
    return false;
}

// A proxy's copy inside a caption: builds its sub-query when written, and only while the
// caption needs more text.
class TznCaptionSubSelect : public TSQLSubSelectStatementProxy {
    TAST_CLASS(TznCaptionSubSelect, TSQLSubSelectStatementProxy)
public:
    TznCaptionSubSelect(TznBaseSyntaxProvider* provider, TznQueryBuilderControlOwner* subQuery)
        : TSQLSubSelectStatementProxy(provider), SubQuery(subQuery) {}
    std::unique_ptr<TSQLSubSelectStatement> CreateStatement() const override {
        return BuiltStatement(SubQuery, SyntaxProvider);
    }
    void GenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override {
        // Once the caption is past its limit, the nested SELECT writes nothing.
        if (!CaptionHasEnough()) TSQLSubSelectStatementProxy::GenerateSQL(builder, format);
    }
    std::unique_ptr<TastNode> Clone() const override {
        // The copy shares the same sub-query pointer, so it builds whatever that sub-query holds
        // when it is written.
        return NewNode<TznCaptionSubSelect>(SyntaxProvider, SubQuery);
    }

private:
    TznQueryBuilderControlOwner* SubQuery;
};

}  // namespace

TznSubSelectStatementProxy::TznSubSelectStatementProxy(
    TznBaseSyntaxProvider* provider, std::unique_ptr<TSQLSubSelectStatement> statement,
    TInternalSubqueriesLoader* loader)
    : TSQLSubSelectStatementProxy(provider) {
    // This throws before anything is made or registered.
    if (!loader || !loader->Owner)
        throw std::invalid_argument("A sub-query proxy needs its loader");
    TznQueryBuilderControlOwner* owner = loader->Owner;
    const TznQueryBuilderBase* control = owner->GetQueryBuilder();
    const TznQueryModelClasses& classes =
        control ? control->GetModelClasses() : TznQueryModelClasses::Default();
    SubQuery = classes.MakeSubQuery(*owner, std::move(statement));
    SourceNode = loader->Node;
    Owner = owner;
    // Registration comes last, after SubQuery and SourceNode are set.
    owner->RegisterSubQueryProxy(this);
}

TznSubSelectStatementProxy::~TznSubSelectStatementProxy() {
    // After Detach, Owner is null, so a detached proxy never touches the registry.
    if (Owner) Owner->UnregisterSubQueryProxy(this);
}

std::unique_ptr<TastNode> TznSubSelectStatementProxy::Clone() const {
    // BuildAST clones the statement, so during a caption write each proxy becomes a lazy copy and
    // its sub-query is not built at clone time.
    if (CaptionWrite) return NewNode<TznCaptionSubSelect>(SyntaxProvider, SubQuery);
    return TSQLSubSelectStatementProxy::Clone();
}

void TznSubSelectStatementProxy::GenerateSQL(TSQLBuilder& builder,
                                             const TSQLBuilderSelectFormat& format) const {
    if (!CaptionHasEnough()) TSQLSubSelectStatementProxy::GenerateSQL(builder, format);
}

std::string TznCaptionText(TznQueryBuilderControlOwner& object, bool quoteAllIdentifiers,
                           std::size_t limit) {
    std::string text;
    const TCaptionWrite write{&text, limit};
    const TCaptionWrite* outer = CaptionWrite;
    CaptionWrite = &write;
    struct TRestore {
        const TCaptionWrite* Outer;
        // This restores the outer write on every return and on a throw, so a caption written
        // inside another caption leaves the outer one in place.
        ~TRestore() { CaptionWrite = Outer; }
    } restore{outer};
    std::unique_ptr<TastNode> fragment = object.BuildAST();
    // An object that builds nothing gives an empty caption.
    if (!fragment) return {};
    TSQLBuilderFast builder(text);
    builder.SetQuoteAllIdentifiers(quoteAllIdentifiers);
    builder.BeginBuild();
    // The CaptionHasEnough checks read text, the same string that was given to the builder.
    fragment->GenerateSQL(builder, builder.MainQueryFormat());
    builder.EndBuild();
    return text;
}

std::unique_ptr<TSQLSubSelectStatement> TznSubSelectStatementProxy::CreateStatement() const {
    return BuiltStatement(SubQuery, SyntaxProvider);
}
