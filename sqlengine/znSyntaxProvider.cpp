// The dialect base: the parse entry points with their fixed sequence of scanner, parser,
// exploration and replay; identifier checks, union operator glyphs, name comparison, function
// lists, quoting, metadata forwarders and the extender registry.
#include "sqlengine/znSyntaxProvider.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "sqlengine/znFromSources.h"
#include "sqlengine/znMetadataProvider.h"
#include "sqlengine/znNames.h"
#include "sqlengine/znQBStrings.h"
#include "sqlengine/znSQLError.h"
#include "sqlengine/znStatements.h"

std::string SQLUpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return upper;
}

bool SQLSameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string TznBaseSyntaxProvider::QuoteName(std::string_view name) const {
    // Exactly as the builder quotes a name when it quotes them all.
    auto* self = const_cast<TznBaseSyntaxProvider*>(this);
    return OneLineText(
        self,
        [&](TSQLBuilder& builder, const TSQLBuilderSelectFormat&) {
            // The builder's own identifier writer does the quoting, so QuoteName and the text the
            // builder writes always agree on quote glyphs and doubling.
            builder.WriteIdentifier(name, this);
        },
        true);
}

namespace {

// Token kind that marks the end of the text; both the direct build and exploration compare against
// it, so a rule that only matches a prefix of the text is not accepted.
constexpr int EndOfTextKind = 0;

// One run of a parse entry point. Members are declared so that the path list goes first, then
// the parser that owns the arena it lives in, then the scanner the parser reads.
class TParseRun {
public:
    // The scanner tokenises the whole text before the parser exists, and the parser keeps a
    // pointer to it, so the scanner must outlive the parser; the Prepare hooks run only when
    // prepare is true.
    TParseRun(TznBaseSyntaxProvider& provider, std::string_view text, bool prepare) {
        const TznScannerClass scannerClass = provider.GetScannerClass();
        const TznParserClass parserClass = provider.GetParserClass();
        if (!scannerClass || !parserClass)
            throw std::logic_error("The syntax provider names no scanner or parser class");
        // Kept so the destructor gives the scanner back under the same class it was taken for.
        ScannerClass = scannerClass;
        Scanner = TznBaseScanner::Take(scannerClass);
        if (prepare) provider.PrepareScanner(*Scanner);
        Scanner->Tokenize(text);
        Parser = parserClass(Scanner.get(), &provider);
        if (prepare) provider.PrepareParser(*Parser);
    }
    // Releases in a fixed order: the path list before the parser whose arena holds it, then the
    // scanner, which is handed back through GiveBack rather than deleted.
    ~TParseRun() {
        Paths.reset();
        Parser.reset();
        TznBaseScanner::GiveBack(std::move(Scanner), ScannerClass);
    }
    TParseRun(const TParseRun&) = delete;
    TParseRun& operator=(const TParseRun&) = delete;

    TznBaseParser& GetParser() { return *Parser; }
    TznBaseScanner& GetScanner() { return *Scanner; }

    // Builds the rule in one pass without exploring, when the parser can and the lookahead
    // settles every decision up to the end of the text; otherwise nullptr, and nothing of the
    // attempt remains. Any error of the attempt only means that exploring decides.
    template <class Node>
    std::unique_ptr<Node> BuildDirectly(std::unique_ptr<Node> (TznBaseParser::*build)()) {
        // A parser without direct build support goes straight to exploring.
        if (!Parser->GetDirectBuild()) return nullptr;
        // Every route out of the attempt that this method handles (a built node, leftover tokens,
        // or one of the two caught exceptions) passes through EndDirectBuild.
        Parser->BeginDirectBuild();
        try {
            std::unique_ptr<Node> node = (Parser.get()->*build)();
            // A node that is complete but followed by more tokens is discarded here; exploring
            // then decides and can report the furthest token that did not fit.
            if (Parser->PeekKind() == EndOfTextKind) {
                Parser->EndDirectBuild();
                return node;
            }
        } catch (const TznDirectBuildGivenUp&) {
        } catch (const EznSQLError&) {
        }
        Parser->EndDirectBuild();
        return nullptr;
    }

    // Explores the rule, expects the end of the text and, when a path survives, makes the first
    // one the replay path and steps past its start point.
    bool Explore(void (TznBaseParser::*rule)(TznWayPointsList&)) {
        // The list is made by the parser, so it lives only as long as the parser; one start point
        // seeds it before the rule extends it with every path that can match.
        Paths.emplace(Parser->NewList());
        Paths->Add(Parser->NewPoint());
        (Parser.get()->*rule)(*Paths);
        // Expect drops each path not followed by the end of the text, so an empty list means no
        // reading of the whole text exists.
        Parser->Expect(*Paths, EndOfTextKind);
        if (Paths->IsEmpty()) return false;
        // When several paths survive, the first one is replayed; stepping once moves past the
        // seeded start point so replay begins at the rule's first real point.
        Parser->SetPath(Paths->First());
        Parser->NextPathPoint();
        return true;
    }

    [[noreturn]] void Fail(int messageId) const {
        // The message comes from the string table; the token is the furthest one reached by any
        // explored path.
        throw EznSQLError(LoadQBString(messageId), Parser->GetFurthestToken());
    }

private:
    TznScannerClass ScannerClass = nullptr;
    std::unique_ptr<TznBaseScanner> Scanner;
    std::unique_ptr<TznBaseParser> Parser;
    // Empty until Explore runs; reset first in the destructor.
    std::optional<TznWayPointsList> Paths;
};

}  // namespace

std::unique_ptr<TSQLSelectStatement> TznBaseSyntaxProvider::ParseSelectStatement(
    std::string_view text) {
    TParseRun run(*this, text, true);
    // The same Build method serves twice: once as a direct build, and after a successful Explore
    // as the replay of the chosen path.
    if (auto statement = run.BuildDirectly(&TznBaseParser::BuildSelectStatement)) return statement;
    // Fail throws, so the replay below only runs when a path was set.
    if (!run.Explore(&TznBaseParser::ExploreSelectStatement)) run.Fail(qbsInvalidSelectStatement);
    return run.GetParser().BuildSelectStatement();
}

std::unique_ptr<TSQLExpressionItem> TznBaseSyntaxProvider::ParseLogicalExpression(
    std::string_view text, bool operandRequired) {
    TParseRun run(*this, text, true);
    // Set before both the direct build and the exploration, since either may read it; with false,
    // a criteria cell such as "> 5" can parse.
    run.GetParser().SetOperandRequired(operandRequired);
    if (auto condition = run.BuildDirectly(&TznBaseParser::BuildLogicalExpression))
        return condition;
    if (!run.Explore(&TznBaseParser::ExploreLogicalExpression))
        run.Fail(qbsInvalidLogicalExpression);
    return run.GetParser().BuildLogicalExpression();
}

std::unique_ptr<TSQLSelectItem> TznBaseSyntaxProvider::ParseSelectItem(std::string_view text) {
    TParseRun run(*this, text, true);
    if (auto item = run.BuildDirectly(&TznBaseParser::BuildSelectItem)) return item;
    if (!run.Explore(&TznBaseParser::ExploreSelectItem)) run.Fail(qbsInvalidSelectItem);
    return run.GetParser().BuildSelectItem();
}

std::unique_ptr<TSQLFromSource> TznBaseSyntaxProvider::ParseFromObject(std::string_view text) {
    TParseRun run(*this, text, true);
    // No early return here: a directly built source must also reach the bracket marking below.
    std::unique_ptr<TSQLFromSource> source = run.BuildDirectly(&TznBaseParser::BuildFromObject);
    if (!source) {
        if (!run.Explore(&TznBaseParser::ExploreFromObject)) run.Fail(qbsInvalidFromObject);
        source = run.GetParser().BuildFromObject();
    }
    // A group is one FROM object only inside its brackets.
    if (auto* group = AstCast<TSQLFromItem>(source.get())) group->Bracketed = true;
    return source;
}

std::unique_ptr<TSQLDatabaseObject> TznBaseSyntaxProvider::ParseObjectName(std::string_view text) {
    TParseRun run(*this, text, true);
    if (auto name = run.BuildDirectly(&TznBaseParser::BuildObjectName)) return name;
    // Unlike the other entry points this returns nullptr instead of throwing; CreateFromObject
    // relies on that to raise its own error.
    if (!run.Explore(&TznBaseParser::ExploreObjectName)) return nullptr;
    return run.GetParser().BuildObjectName();
}

bool TznBaseSyntaxProvider::IsValidIdentifier(std::string_view name) const {
    // A dialect's quick answer wins; nullopt falls through to a full scan and exploration.
    if (std::optional<bool> quick = QuickIdentifierCheck(name)) return *quick;
    return IdentifierParses(name);
}

bool TznBaseSyntaxProvider::IdentifierParses(std::string_view name) const {
    // Exploring changes nothing the provider owns; the parser only needs it to make nodes.
    auto* self = const_cast<TznBaseSyntaxProvider*>(this);
    // Prepare hooks are skipped, and only exploration runs: the question needs a path, not a built
    // node.
    TParseRun run(*self, name, false);
    if (!run.Explore(&TznBaseParser::ExploreIdentifier)) return false;
    // One token spanning the whole text, whose text is the name itself: a quoted name would
    // lose its quotes when read.
    const TznToken& token = run.GetScanner().GetToken(0);
    // Position 0 rejects leading blanks, and an equal length rejects anything after the token; for
    // example " abc" starts at position 1 and is refused.
    if (token.Position != 0 || token.Text.size() != name.size()) return false;
    // A delimited token can span the whole text yet be read without its quotes, so its name
    // differs from the text and it cannot stand unquoted.
    return !IsDelimitedIdentifierKind(token.Kind);
}

TznUnionOperatorGlyph TznBaseSyntaxProvider::GetUnionOperatorGlyph(
    std::string_view operatorText) const {
    // Two texts map to Except, since MINUS shares its glyph. Matching is exact after upper-casing,
    // so "union all" gives UnionAll while "union  all" with two spaces gives None.
    static constexpr std::pair<std::string_view, TznUnionOperatorGlyph> Glyphs[] = {
        {"UNION", TznUnionOperatorGlyph::Union},
        {"UNION ALL", TznUnionOperatorGlyph::UnionAll},
        {"EXCEPT", TznUnionOperatorGlyph::Except},
        {"EXCEPT ALL", TznUnionOperatorGlyph::ExceptAll},
        {"INTERSECT", TznUnionOperatorGlyph::Intersect},
        {"INTERSECT ALL", TznUnionOperatorGlyph::IntersectAll},
        {"MINUS", TznUnionOperatorGlyph::Except},
    };
    const std::string upper = SQLUpperCase(operatorText);
    for (const auto& [text, glyph] : Glyphs)
        if (upper == text) return glyph;
    return TznUnionOperatorGlyph::None;
}

std::unique_ptr<TSQLFromObject> TznBaseSyntaxProvider::CreateFromObject(
    std::string_view nameText, std::string_view aliasText) {
    std::unique_ptr<TSQLDatabaseObject> name = ParseObjectName(nameText);
    if (!name) {
        // The whole text stands as the offending token: the name parse gives no position.
        TznToken token;
        token.Text = nameText;
        throw EznSQLError(LoadQBString(qbsInvalidFromObject), token);
    }
    // The alias node is made only for a non-empty alias text, so an empty text leaves Alias unset.
    auto object = NewNode<TSQLFromObject>(this);
    object->ObjectName = std::move(name);
    if (!aliasText.empty())
        object->Alias = NewNode<TSQLAliasObjectAlias>(this, std::string(aliasText));
    return object;
}

void TznBaseSyntaxProvider::GetComparisonOperators(TSQLStringList& list) const {
    // Assignment replaces whatever the list held, which meets the rule that each lister clears
    // before filling.
    list = {"=", ">", ">=", "<", "<=", "<>"};
}

void TznBaseSyntaxProvider::GetUnionOperators(TSQLStringList& list) const {
    list = {"Union", "Union All"};
}

namespace {

// Empty or all-blank text gives an empty view; otherwise the slice from the first to the last
// non-blank, so "  count \n" becomes "count".
std::string_view Trim(std::string_view s) {
    const char* blanks = " \t\r\n\f\v";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string TznBaseSyntaxProvider::NormalizeFunctionName(std::string_view name) const {
    const std::string upper = SQLUpperCase(Trim(name));
    TSQLStringList list;
    // Lists are searched in this order and the first match returns the list's own spelling: a list
    // holding "Count" turns " count " into "Count", while an unlisted "max" becomes "MAX".
    for (auto lister : {&TznBaseSyntaxProvider::GetAggregateFunctions,
                        &TznBaseSyntaxProvider::GetAggregate1ParamFunctions,
                        &TznBaseSyntaxProvider::GetAggregate1ParamWPrefixFunctions}) {
        (this->*lister)(list);
        for (const std::string& entry : list)
            if (SQLSameText(entry, upper)) return entry;
    }
    return upper;
}

bool TznBaseSyntaxProvider::InList(void (TznBaseSyntaxProvider::*lister)(TSQLStringList&) const,
                                   std::string_view name) const {
    // The list is built anew on each call; nothing is cached, so a dialect's lister runs every
    // time.
    TSQLStringList list;
    (this->*lister)(list);
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return SQLSameText(entry, name); });
}

bool TznBaseSyntaxProvider::IsAggregateFunction(std::string_view name) const {
    return InList(&TznBaseSyntaxProvider::GetAggregateFunctions, name);
}

bool TznBaseSyntaxProvider::IsAggregate1ParamFunction(std::string_view name) const {
    return InList(&TznBaseSyntaxProvider::GetAggregate1ParamFunctions, name);
}

bool TznBaseSyntaxProvider::IsAggregate1ParamWPrefixFunction(std::string_view name) const {
    return InList(&TznBaseSyntaxProvider::GetAggregate1ParamWPrefixFunctions, name);
}

bool TznBaseSyntaxProvider::SameObjectName(const TSQLQualifiedName& a,
                                           const TSQLQualifiedName& b) const {
    // Differing part counts never match; two names with zero parts skip the loop and match.
    if (a.GetCount() != b.GetCount()) return false;
    for (int i = 0; i < a.GetCount(); ++i)
        if (!SQLSameText(a.GetPart(i), b.GetPart(i))) return false;
    return true;
}

bool TznBaseSyntaxProvider::SameObjectIn(const TSQLQualifiedName& a, const TSQLQualifiedName& b,
                                         std::string_view defaultSchema) const {
    if (SameObjectName(a, b)) return true;
    // With equal counts, longer is b and shorter is a, and then the count test below fails, so
    // equal-length names differ here.
    const TSQLQualifiedName& longer = a.GetCount() > b.GetCount() ? a : b;
    const TSQLQualifiedName& shorter = &longer == &a ? b : a;
    // Part 0 is the object's own name, part 1 its schema.
    if (defaultSchema.empty() || shorter.GetCount() != 1 || longer.GetCount() != 2) return false;
    return SQLSameText(longer.GetPart(1), defaultSchema) &&
           SQLSameText(longer.GetPart(0), shorter.GetPart(0));
}

bool TznBaseSyntaxProvider::IsQualifiedBy(const TSQLQualifiedName& column,
                                          const TSQLQualifiedName& object) const {
    const int c = column.GetCount(), o = object.GetCount();
    // A column needs at least its own name plus one qualifier, and more parts than the object. For
    // example, column {"id","t","s"} against object {"t","s"}: k=0 compares "s" with "s", and k=1
    // compares "t" with "t", so the answer is true.
    if (c < 2 || c <= o) return false;
    // Outermost inwards: object part o-1-k against column part c-1-k.
    for (int k = 0; k < o; ++k)
        if (!SQLSameText(object.GetPart(o - 1 - k), column.GetPart(c - 1 - k))) return false;
    return true;
}

void TznBaseSyntaxProvider::AddQueryBuilder(IznQueryBuilderClient* client) {
    // Null and already present clients are ignored, so each client appears at most once; removal
    // of an absent client does nothing.
    if (client &&
        std::find(QueryBuilders.begin(), QueryBuilders.end(), client) == QueryBuilders.end())
        QueryBuilders.push_back(client);
}

void TznBaseSyntaxProvider::RemoveQueryBuilder(IznQueryBuilderClient* client) {
    QueryBuilders.erase(std::remove(QueryBuilders.begin(), QueryBuilders.end(), client),
                        QueryBuilders.end());
}

namespace {

TznBaseMetadataProvider& Need(TznBaseMetadataProvider* metadata) {
    // Raised before any forwarding, so the lists are untouched when no provider is given.
    if (!metadata) throw std::invalid_argument(LoadQBString(qbsNoMetadataProvider));
    return *metadata;
}

}  // namespace

namespace {

// The catalogue reports exact spellings: the parts its database reaches only delimited are
// marked so, and are written delimited.
void MarkCatalogueSpelling(const TznBaseMetadataProvider& metadata, TSQLQualifiedName* name) {
    // A relation may lack one endpoint name; a null pointer is skipped. Each part is checked on
    // its own, so only the parts that need delimiters are marked.
    if (!name) return;
    for (int i = 0; i < name->GetCount(); ++i)
        if (metadata.NameNeedsDelimiters(name->GetPart(i))) name->SetPartDelimited(i, true);
}

void MarkCatalogueSpellings(const TznBaseMetadataProvider& metadata, TSQLDatabaseObjectsList& user,
                            TSQLDatabaseObjectsList& system) {
    for (TSQLDatabaseObjectsList* list : {&user, &system})
        for (int i = 0; i < list->GetCount(); ++i)
            MarkCatalogueSpelling(metadata, list->GetItem(i));
}

}  // namespace

void TznBaseSyntaxProvider::LoadTables(TznBaseMetadataProvider* metadata,
                                       TSQLDatabaseObjectsList& user,
                                       TSQLDatabaseObjectsList& system) {
    // Marking runs after loading, on both the user and system lists; Need has already rejected a
    // null metadata pointer.
    Need(metadata).LoadTables(this, user, system);
    MarkCatalogueSpellings(*metadata, user, system);
}

void TznBaseSyntaxProvider::LoadViews(TznBaseMetadataProvider* metadata,
                                      TSQLDatabaseObjectsList& user,
                                      TSQLDatabaseObjectsList& system) {
    Need(metadata).LoadViews(this, user, system);
    MarkCatalogueSpellings(*metadata, user, system);
}

void TznBaseSyntaxProvider::LoadProcedures(TznBaseMetadataProvider* metadata,
                                           TSQLDatabaseObjectsList& user,
                                           TSQLDatabaseObjectsList& system) {
    Need(metadata).LoadProcedures(this, user, system);
    MarkCatalogueSpellings(*metadata, user, system);
}

void TznBaseSyntaxProvider::LoadRelations(TznBaseMetadataProvider* metadata,
                                          const TSQLQualifiedName& objectName,
                                          TSQLMetadataRelations& relations) {
    Need(metadata).LoadRelations(objectName, relations);
    for (auto& relation : relations) {
        // Both endpoint names of every relation are marked, as for the object lists.
        MarkCatalogueSpelling(*metadata, relation->PrimaryKeyObject.get());
        MarkCatalogueSpelling(*metadata, relation->ForeignKeyObject.get());
    }
}

void TznBaseSyntaxProvider::LoadRelationsOfEach(TznBaseMetadataProvider* metadata,
                                                const std::vector<const TSQLQualifiedName*>& names,
                                                std::vector<TSQLMetadataRelations>& relations) {
    Need(metadata).LoadRelationsOfEach(names, relations);
    // Marks whatever lists the provider returned, whether or not their count matches names.
    for (TSQLMetadataRelations& list : relations)
        for (auto& relation : list) {
            MarkCatalogueSpelling(*metadata, relation->PrimaryKeyObject.get());
            MarkCatalogueSpelling(*metadata, relation->ForeignKeyObject.get());
        }
}

void TznBaseSyntaxProvider::RegisterExtender(const TastClass& nodeClass,
                                             const TastClass& extenderClass) {
    ExtenderRegistry.emplace_back(&nodeClass, &extenderClass);
    // A relaxed atomic increment: the counter itself stays consistent across threads, but it
    // orders no other memory.
    znExtenderRegistrations.fetch_add(1, std::memory_order_relaxed);
}

const TastClass* TznBaseSyntaxProvider::FindExtenderClass(const TastClass& nodeClass,
                                                          bool ancestorsAllowed) const {
    // An exact entry returns at once, even if an ancestor entry was seen earlier.
    const TastClass* best = nullptr;
    int bestDistance = -1;
    for (const auto& [cls, ext] : ExtenderRegistry) {
        if (cls == &nodeClass) return ext;
        if (!ancestorsAllowed) continue;
        int d = nodeClass.ClassDistance(*cls);
        // Only positive distances count. The strict < keeps the first registered entry on a tie:
        // with Base at distance 2 and Mid at distance 1, Mid's extender wins.
        if (d > 0 && (bestDistance < 0 || d < bestDistance)) {
            best = ext;
            bestDistance = d;
        }
    }
    return best;
}
