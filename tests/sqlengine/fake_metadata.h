// A metadata provider for engine and designer tests: answers field-list requests from a table
// keyed by the exact query text, records every text it is asked, fails on chosen texts, and
// lists the tables, views and relations it is given.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sqlengine/znMetadataProvider.h"

class TFakeMetadata : public TznBaseMetadataProvider {
public:
    struct TObject {
        std::string Schema;  // empty: no schema part
        std::string Name;
        bool System = false;
    };
    struct TRelation {
        std::string PrimaryKeyObject, ForeignKeyObject;  // own names, no schema
        std::vector<std::string> PrimaryKeyColumns, ForeignKeyColumns;
    };

    // query text -> column names
    std::map<std::string, std::vector<std::string>, std::less<>> Fields;
    // query texts whose dataset cannot be opened
    std::set<std::string, std::less<>> Failing;
    std::vector<TObject> Tables, Views;
    std::vector<TRelation> Relations;

    // Bare names fold to lower case, as on PostgreSQL: a reported name with upper-case letters
    // is reached only delimited.
    bool FoldsToLower = false;
    bool NameNeedsDelimiters(std::string_view name) const override {
        if (!FoldsToLower) return false;
        for (char c : name)
            if (c >= 'A' && c <= 'Z') return true;
        return false;
    }

    // Every text OpenDataset was asked, in order.
    std::vector<std::string> Asked;
    // The syntax provider the list loaders were given last.
    TznBaseSyntaxProvider* LastSyntax = nullptr;

    std::vector<std::string> OpenDataset(std::string_view queryText) override {
        Asked.emplace_back(queryText);
        if (Failing.count(queryText))
            throw std::runtime_error("cannot open: " + std::string(queryText));
        auto hit = Fields.find(queryText);
        return hit == Fields.end() ? std::vector<std::string>() : hit->second;
    }

    void LoadTables(TznBaseSyntaxProvider* syntax, TSQLDatabaseObjectsList& user,
                    TSQLDatabaseObjectsList& system) override {
        Fill(syntax, Tables, user, system);
    }
    void LoadViews(TznBaseSyntaxProvider* syntax, TSQLDatabaseObjectsList& user,
                   TSQLDatabaseObjectsList& system) override {
        Fill(syntax, Views, user, system);
    }
    void LoadRelations(const TSQLQualifiedName& objectName,
                       TSQLMetadataRelations& relations) override {
        relations.clear();
        for (const TRelation& r : Relations) {
            if (r.PrimaryKeyObject != objectName.GetName() &&
                r.ForeignKeyObject != objectName.GetName())
                continue;
            auto relation = std::make_unique<TSQLMetadataRelation>();
            relation->PrimaryKeyObject = NewNode<TSQLQualifiedName>(LastSyntax);
            relation->PrimaryKeyObject->AddInnerPart(r.PrimaryKeyObject);
            relation->PrimaryKeyColumns = r.PrimaryKeyColumns;
            relation->ForeignKeyObject = NewNode<TSQLQualifiedName>(LastSyntax);
            relation->ForeignKeyObject->AddInnerPart(r.ForeignKeyObject);
            relation->ForeignKeyColumns = r.ForeignKeyColumns;
            relations.push_back(std::move(relation));
        }
    }
    // Requests for the relations of many objects at once, and the names each asked for.
    std::vector<std::size_t> RelationBatches;
    void LoadRelationsOfEach(const std::vector<const TSQLQualifiedName*>& names,
                             std::vector<TSQLMetadataRelations>& relations) override {
        RelationBatches.push_back(names.size());
        TznBaseMetadataProvider::LoadRelationsOfEach(names, relations);
    }

private:
    void Fill(TznBaseSyntaxProvider* syntax, const std::vector<TObject>& objects,
              TSQLDatabaseObjectsList& user, TSQLDatabaseObjectsList& system) {
        LastSyntax = syntax;
        user.Clear();
        system.Clear();
        for (const TObject& o : objects) {
            TSQLDatabaseObject* name = (o.System ? system : user).AddNew();
            name->AddInnerPart(o.Name);
            if (!o.Schema.empty()) name->AddOuterPart(o.Schema);
        }
    }
};
