// The database object lists the query builder control keeps for its host and the add-objects
// dialog: tables, views and procedures, each split into user and system objects, loaded
// through the syntax provider (which forwards to the metadata provider) on first request,
// sorted by name, and handed out filtered by the host's filter events.
//
// The control owns one TznMetadataObjectLists and passes its providers on; the lists never take
// free notification themselves. Changing either provider empties the lists and clears the loaded
// flag, so the next request reads them again from the new provider and no name of the old
// database is answered for.
//
// Entries handed out (TznObjectNameList) point at names owned here: they are valid until the
// next RefreshMetadata, provider change or FreeObjectLists.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/znMetadataProvider.h"
#include "sqlengine/znNames.h"
#include "sqlengine/znSyntaxProvider.h"

enum TznMetadataObjectKind : int {
    mokTables = 0,
    mokViews = 1,
    mokProcedures = 2,
};

// One line of a list handed out: the dotted name without quotes and the name it stands for.
struct TznObjectNameItem {
    std::string Text;
    TSQLDatabaseObject* Object = nullptr;
};
using TznObjectNameList = std::vector<TznObjectNameItem>;

// Asked once per object and load: the object's dotted name quoted as the dialect requires, and
// Visible (True on entry) to clear for hiding it. The control binds its OnFilterTable,
// OnFilderView and OnFilterProcedure with itself as sender.
using TznFilterObjectHandler = std::function<void(const std::string& objectName, bool& visible)>;

// A provider is missing: "No syntax provider!" or "No metadata provider!".
class EznMetadataListsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TznMetadataObjectLists {
public:
    TznMetadataObjectLists() = default;
    ~TznMetadataObjectLists() = default;
    TznMetadataObjectLists(const TznMetadataObjectLists&) = delete;
    TznMetadataObjectLists& operator=(const TznMetadataObjectLists&) = delete;

    // ---- providers ----
    TznBaseSyntaxProvider* GetSyntaxProvider() const { return SyntaxProvider; }
    // The same provider does nothing. Otherwise the lists are freed and, for a provider, made
    // anew (empty); the loaded flag is cleared.
    void SetSyntaxProvider(TznBaseSyntaxProvider* provider);
    TznBaseMetadataProvider* GetMetadataProvider() const { return MetadataProvider; }
    // The same provider does nothing. Otherwise every list is emptied and every flag cleared.
    void SetMetadataProvider(TznBaseMetadataProvider* provider);

    // ---- list life ----
    // Makes the twelve lists with the syntax provider and clears the filtered flags; raises
    // "No syntax provider!" without one.
    void CreateObjectLists();
    // Frees all twelve lists and clears the filtered flags.
    void FreeObjectLists();
    bool HasObjectLists() const { return Lists[0].User != nullptr; }

    // ---- loading and reading ----
    // Reloads the six unfiltered lists and sorts each. Raises before anything changes when a
    // provider is missing. A failing load step propagates: the lists loaded so far keep their new
    // contents and the loaded flag its earlier value.
    void RefreshMetadata();
    // Replace list with the kind's filtered user objects, then (includeSystem) its filtered
    // system objects; loading and filtering first when needed. On failure list is unchanged.
    void GetTables(TznObjectNameList& list, bool includeSystem);
    void GetViews(TznObjectNameList& list, bool includeSystem);
    void GetProcedures(TznObjectNameList& list, bool includeSystem);
    void GetObjects(TznMetadataObjectKind kind, TznObjectNameList& list, bool includeSystem);

    // Whether the user or system list of the kind holds the name (the dialect's SameObjectName).
    // Reads the unfiltered lists and never loads them: False before a load.
    bool IsTable(const TSQLQualifiedName& name) const { return IsKind(mokTables, name); }
    bool IsView(const TSQLQualifiedName& name) const { return IsKind(mokViews, name); }
    bool IsProcedure(const TSQLQualifiedName& name) const { return IsKind(mokProcedures, name); }
    bool IsKind(TznMetadataObjectKind kind, const TSQLQualifiedName& name) const;

    bool IsLoaded() const { return Loaded; }
    bool IsFiltered(TznMetadataObjectKind kind) const { return Lists[kind].Filtered; }
    // The lists themselves (nullptr while no syntax provider is set). The datasources read the
    // unfiltered ones; the filtered ones are valid only while the kind's filtered flag is True.
    const TSQLDatabaseObjectsList* GetUserList(TznMetadataObjectKind kind) const {
        return Lists[kind].User.get();
    }
    const TSQLDatabaseObjectsList* GetSystemList(TznMetadataObjectKind kind) const {
        return Lists[kind].System.get();
    }
    const TSQLDatabaseObjectsList* GetFilteredUserList(TznMetadataObjectKind kind) const {
        return Lists[kind].FilteredUser.get();
    }
    const TSQLDatabaseObjectsList* GetFilteredSystemList(TznMetadataObjectKind kind) const {
        return Lists[kind].FilteredSystem.get();
    }

    // ---- events and hooks ----
    // A filter changed after filtering takes effect at the next load (or with new lists).
    TznFilterObjectHandler OnFilterTable;
    TznFilterObjectHandler OnFilderView;  // spelled so, as the control publishes it
    TznFilterObjectHandler OnFilterProcedure;
    // Called by RefreshMetadata once the providers are checked, before loading: the control
    // clears the add-objects dialog's ListsLoaded here so the dialog refills.
    std::function<void()> OnMetadataReloading;
    // Busy cursor on (True) for the length of a load, off (False) afterwards, also on failure.
    std::function<void(bool busy)> OnBusyCursor;

private:
    struct KindLists {
        std::unique_ptr<TSQLDatabaseObjectsList> User, System;
        std::unique_ptr<TSQLDatabaseObjectsList> FilteredUser, FilteredSystem;
        bool Filtered = false;
    };

    void CheckProviders() const;
    void ClearFilteredFlags();
    void LoadKind(TznMetadataObjectKind kind);
    void FilterKind(TznMetadataObjectKind kind);
    const TznFilterObjectHandler& FilterOf(TznMetadataObjectKind kind) const;

    TznBaseSyntaxProvider* SyntaxProvider = nullptr;
    TznBaseMetadataProvider* MetadataProvider = nullptr;
    std::array<KindLists, 3> Lists;
    bool Loaded = false;
};

// Narrows a handed-out list while the user types: the entries whose dotted name or own name
// (the innermost part) starts with the typed text, ignoring ASCII case. A text that extends the
// previous one narrows the previous result instead of scanning the whole list again.
class TznObjectNamePrefixFilter {
public:
    TznObjectNamePrefixFilter() = default;
    // Takes a copy of the keys it needs; the entries are read back from the given list, which
    // must stay unchanged while this filter is used.
    explicit TznObjectNamePrefixFilter(const TznObjectNameList& source) { SetSource(source); }
    void SetSource(const TznObjectNameList& source);

    // Indexes into the source list of the matching entries, in source order.
    const std::vector<int>& Apply(std::string_view typed);
    const std::vector<int>& Matches() const { return Result; }
    const std::string& GetTyped() const { return Typed; }

private:
    bool Match(int index, std::string_view upperTyped) const;

    std::vector<std::string> UpperTexts, UpperNames;
    std::vector<int> Result;
    std::string Typed;  // upper-cased text of the last Apply
};
