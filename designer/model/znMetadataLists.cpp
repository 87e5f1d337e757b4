// Loading, sorting and filtering of the control's database object lists; see znMetadataLists.h.
#include "designer/model/znMetadataLists.h"

#include "sqlengine/znQBStrings.h"

namespace {

// Busy cursor for the length of a scope, switched off also when the scope is left by a throw.
class TBusyScope {
public:
    explicit TBusyScope(const std::function<void(bool)>& hook) : Hook(hook) {
        if (Hook) Hook(true);
    }
    // Calls the hook with false exactly once when the scope ends, whether it ends normally or by
    // an exception.
    ~TBusyScope() {
        if (!Hook) return;
        try {
            Hook(false);
        } catch (...) {
            // Nothing may leave a destructor; a cursor that stays is the lesser harm.
        }
    }
    // Copying is deleted so that each time the cursor is switched on, only one scope switches it
    // off.
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    // The scope holds a reference, not a copy, so the hook must outlive the scope. An empty hook
    // makes both ends do nothing.
    const std::function<void(bool)>& Hook;
};

}  // namespace

void TznMetadataObjectLists::SetSyntaxProvider(TznBaseSyntaxProvider* provider) {
    if (provider == SyntaxProvider) return;
    FreeObjectLists();
    SyntaxProvider = provider;
    // Lists made for another dialect hold nothing until they are read again.
    Loaded = false;
    // CreateObjectLists throws without a provider, hence the check. With no provider the lists
    // stay freed, HasObjectLists answers false, and RefreshMetadata makes the lists later.
    if (SyntaxProvider) CreateObjectLists();
}

void TznMetadataObjectLists::SetMetadataProvider(TznBaseMetadataProvider* provider) {
    if (provider == MetadataProvider) return;
    MetadataProvider = provider;
    Loaded = false;
    // With the flags false, the next GetObjects refilters from the reloaded lists instead of
    // handing out the emptied filtered ones.
    ClearFilteredFlags();
    // Emptied too, so IsTable and friends never answer from the previous database.
    for (KindLists& kind : Lists)
        for (auto* list : {&kind.User, &kind.System, &kind.FilteredUser, &kind.FilteredSystem})
            if (*list) (*list)->Clear();
}

void TznMetadataObjectLists::CreateObjectLists() {
    if (!SyntaxProvider) throw EznMetadataListsError(LoadQBString(qbsNoSyntaxProvider));
    // Made aside first, so a failed allocation leaves the old lists whole.
    std::array<KindLists, 3> made;
    for (KindLists& kind : made) {
        // The unfiltered lists are made with true and the filtered ones with false. The filtered
        // lists only ever receive entries through AddReference in FilterKind.
        kind.User = std::make_unique<TSQLDatabaseObjectsList>(SyntaxProvider, true);
        kind.System = std::make_unique<TSQLDatabaseObjectsList>(SyntaxProvider, true);
        kind.FilteredUser = std::make_unique<TSQLDatabaseObjectsList>(SyntaxProvider, false);
        kind.FilteredSystem = std::make_unique<TSQLDatabaseObjectsList>(SyntaxProvider, false);
    }
    // The filtered lists go first: they point into the unfiltered ones.
    for (size_t i = 0; i < Lists.size(); ++i) {
        Lists[i].FilteredUser = std::move(made[i].FilteredUser);
        Lists[i].FilteredSystem = std::move(made[i].FilteredSystem);
        Lists[i].User = std::move(made[i].User);
        Lists[i].System = std::move(made[i].System);
    }
    // The new filtered lists are empty, so their flags must be false for FilterKind to fill them
    // on first use.
    ClearFilteredFlags();
}

void TznMetadataObjectLists::FreeObjectLists() {
    for (KindLists& kind : Lists) {
        // The filtered lists are reset before the lists whose objects they reference.
        kind.FilteredUser.reset();
        kind.FilteredSystem.reset();
        kind.User.reset();
        kind.System.reset();
    }
    ClearFilteredFlags();
}

void TznMetadataObjectLists::ClearFilteredFlags() {
    for (KindLists& kind : Lists) kind.Filtered = false;
}

void TznMetadataObjectLists::CheckProviders() const {
    if (!SyntaxProvider) throw EznMetadataListsError(LoadQBString(qbsNoSyntaxProvider));
    if (!MetadataProvider) throw EznMetadataListsError(LoadQBString(qbsNoMetadataProvider));
}

// Expects the lists to exist and both providers to be set; RefreshMetadata ensures both before
// calling this. Sorting by name sets the order that the filtered lists and GetObjects keep.
void TznMetadataObjectLists::LoadKind(TznMetadataObjectKind kind) {
    KindLists& lists = Lists[kind];
    switch (kind) {
        case mokTables:
            SyntaxProvider->LoadTables(MetadataProvider, *lists.User, *lists.System);
            break;
        case mokViews:
            SyntaxProvider->LoadViews(MetadataProvider, *lists.User, *lists.System);
            break;
        case mokProcedures:
            SyntaxProvider->LoadProcedures(MetadataProvider, *lists.User, *lists.System);
            break;
    }
    lists.User->SortByName();
    lists.System->SortByName();
}

void TznMetadataObjectLists::RefreshMetadata() {
    TBusyScope busy(OnBusyCursor);
    // Throws before any list changes. The busy scope still switches the cursor off.
    CheckProviders();
    // A provider set while the lists were freed (no dialect then) gets its lists here.
    if (!HasObjectLists()) CreateObjectLists();
    ClearFilteredFlags();
    // The filtered lists point into the lists about to be reloaded: empty them first.
    for (KindLists& kind : Lists) {
        kind.FilteredUser->Clear();
        kind.FilteredSystem->Clear();
    }
    // The hook runs after the filtered lists are emptied but before any kind is loaded.
    if (OnMetadataReloading) OnMetadataReloading();
    LoadKind(mokTables);
    LoadKind(mokViews);
    LoadKind(mokProcedures);
    // Set only once all three kinds are loaded, so a throw in LoadKind leaves Loaded as it was.
    Loaded = true;
}

const TznFilterObjectHandler& TznMetadataObjectLists::FilterOf(TznMetadataObjectKind kind) const {
    switch (kind) {
        case mokTables:
            return OnFilterTable;
        case mokViews:
            return OnFilderView;
        case mokProcedures:
            // Procedures fall out of the switch to the final return.
            break;
    }
    return OnFilterProcedure;
}

void TznMetadataObjectLists::FilterKind(TznMetadataObjectKind kind) {
    KindLists& lists = Lists[kind];
    // Filtered stays true until list creation, a provider change or a refresh clears it. A filter
    // handler changed in between takes effect only then.
    if (lists.Filtered) return;
    const TznFilterObjectHandler& filter = FilterOf(kind);
    const std::pair<TSQLDatabaseObjectsList*, TSQLDatabaseObjectsList*> pairs[] = {
        {lists.User.get(), lists.FilteredUser.get()},
        {lists.System.get(), lists.FilteredSystem.get()},
    };
    // First the user pair, then the system pair. Each filtered list is rebuilt from empty and
    // keeps the source's name order.
    for (auto [source, filtered] : pairs) {
        filtered->Clear();
        for (int i = 0; i < source->GetCount(); ++i) {
            TSQLDatabaseObject* object = source->GetItem(i);
            bool visible = true;
            // Visible starts true, so an empty handler shows every object. The handler sees the
            // quoted text, while GetObjects hands out GetText.
            if (filter) filter(object->GetQuotedText(), visible);
            if (visible) filtered->AddReference(object);
        }
    }
    lists.Filtered = true;
}

void TznMetadataObjectLists::GetObjects(TznMetadataObjectKind kind, TznObjectNameList& list,
                                        bool includeSystem) {
    // Runs even when already loaded, so a missing provider always throws here first.
    CheckProviders();
    if (!Loaded) RefreshMetadata();
    FilterKind(kind);
    const KindLists& lists = Lists[kind];
    // The lists are built aside and swapped in last, so an exception leaves the caller's list
    // untouched. For example, 3 filtered user and 2 filtered system objects with includeSystem
    // reserve 5 entries, with the user ones first.
    TznObjectNameList filled;
    filled.reserve(size_t(lists.FilteredUser->GetCount()) +
                   (includeSystem ? size_t(lists.FilteredSystem->GetCount()) : 0));
    auto append = [&filled](const TSQLDatabaseObjectsList& from) {
        for (int i = 0; i < from.GetCount(); ++i) {
            TSQLDatabaseObject* object = from.GetItem(i);
            filled.push_back({object->GetText(), object});
        }
    };
    append(*lists.FilteredUser);
    if (includeSystem) append(*lists.FilteredSystem);
    list.swap(filled);
}

void TznMetadataObjectLists::GetTables(TznObjectNameList& list, bool includeSystem) {
    GetObjects(mokTables, list, includeSystem);
}

void TznMetadataObjectLists::GetViews(TznObjectNameList& list, bool includeSystem) {
    GetObjects(mokViews, list, includeSystem);
}

void TznMetadataObjectLists::GetProcedures(TznObjectNameList& list, bool includeSystem) {
    GetObjects(mokProcedures, list, includeSystem);
}

bool TznMetadataObjectLists::IsKind(TznMetadataObjectKind kind,
                                    const TSQLQualifiedName& name) const {
    const KindLists& lists = Lists[kind];
    // Null means no syntax provider is set. The lists are created together, so System exists
    // whenever User does.
    if (!lists.User) return false;
    if (lists.User->IndexOfName(name) >= 0 || lists.System->IndexOfName(name) >= 0) return true;
    // A name without its schema names the object of the connection's default schema.
    if (!SyntaxProvider || !MetadataProvider || name.GetCount() != 1) return false;
    const std::string schema = MetadataProvider->GetDefaultSchema();
    if (schema.empty()) return false;
    for (const TSQLDatabaseObjectsList* list : {lists.User.get(), lists.System.get()})
        for (int i = 0; i < list->GetCount(); ++i)
            if (SyntaxProvider->SameObjectIn(*list->GetItem(i), name, schema)) return true;
    return false;
}

// ---- typing filter ----

void TznObjectNamePrefixFilter::SetSource(const TznObjectNameList& source) {
    // The keys are upper-cased once here, so Apply only compares them. An entry without an object
    // gets an empty name key, which matches only empty typed text.
    UpperTexts.clear();
    UpperNames.clear();
    UpperTexts.reserve(source.size());
    UpperNames.reserve(source.size());
    for (const TznObjectNameItem& item : source) {
        UpperTexts.push_back(SQLUpperCase(item.Text));
        UpperNames.push_back(item.Object ? SQLUpperCase(item.Object->GetName()) : std::string());
    }
    Typed.clear();
    // The result is reset to every index and Typed is emptied; since every text extends the empty
    // one, the next Apply narrows from the full list.
    Result.resize(source.size());
    for (size_t i = 0; i < Result.size(); ++i) Result[i] = int(i);
}

bool TznObjectNamePrefixFilter::Match(int index, std::string_view upperTyped) const {
    // An entry matches when either its dotted-name key or its name key starts with the typed text.
    return std::string_view(UpperTexts[size_t(index)]).starts_with(upperTyped) ||
           std::string_view(UpperNames[size_t(index)]).starts_with(upperTyped);
}

const std::vector<int>& TznObjectNamePrefixFilter::Apply(std::string_view typed) {
    const std::string upper = SQLUpperCase(typed);
    // Matching is monotone: whatever fails a prefix fails every longer text that extends it.
    if (!upper.starts_with(Typed)) {
        Result.resize(UpperTexts.size());
        for (size_t i = 0; i < Result.size(); ++i) Result[i] = int(i);
    }
    // erase_if keeps the order of the remaining indexes, so the result stays in source order.
    std::erase_if(Result, [&](int index) { return !Match(index, upper); });
    Typed = upper;
    return Result;
}
