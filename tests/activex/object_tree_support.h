// What the object-tree tests share: a metadata provider that serves names given as dotted
// texts (and fails on demand), a host's sink that counts filter events and hides chosen
// objects, and screenshots saved under the build folder.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QString>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "activex/TessalyXControls_TLB.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComString.h"
#include "sqlengine/znMetadataProvider.h"

namespace treetest {

// Names are written outer part first ("Sales.dbo.Orders"); every object has the columns
// "id" and "ref_id".
class TFakeMetadata : public TznBaseMetadataProvider {
public:
    std::vector<std::string> Tables, Views, Procedures;
    bool FailViews = false;      // LoadViews raises
    bool FailRelations = false;  // LoadRelations raises
    int RelationRequests = 0;

    std::vector<std::string> OpenDataset(std::string_view) override { return {"id", "ref_id"}; }
    void LoadTables(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                    TSQLDatabaseObjectsList& system) override {
        Fill(Tables, user, system);
    }
    void LoadViews(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                   TSQLDatabaseObjectsList& system) override {
        if (FailViews) throw std::runtime_error("the views cannot be read");
        Fill(Views, user, system);
    }
    void LoadProcedures(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                        TSQLDatabaseObjectsList& system) override {
        Fill(Procedures, user, system);
    }
    void LoadRelations(const TSQLQualifiedName&, TSQLMetadataRelations& relations) override {
        ++RelationRequests;
        relations.clear();
        if (FailRelations) throw std::runtime_error("the foreign keys cannot be read");
    }

private:
    static void Fill(const std::vector<std::string>& names, TSQLDatabaseObjectsList& user,
                     TSQLDatabaseObjectsList& system) {
        user.Clear();
        system.Clear();
        for (const std::string& dotted : names) {
            TSQLDatabaseObject* name = user.AddNew();
            size_t start = 0;
            while (true) {
                size_t dot = dotted.find('.', start);
                name->AddInnerPart(dotted.substr(start, dot - start));
                if (dot == std::string::npos) break;
                start = dot + 1;
            }
        }
    }
};

// A host's sink: counts the filter events per kind and answers Visible 0 for chosen names.
class TFilterSink final : public TComImpl<IDispatch> {
public:
    TFilterSink() : TComImpl(nullptr) {}
    std::set<std::string> Hidden;  // quoted dotted names the host hides
    std::vector<std::string> Filtered;
    int Count(DISPID id) const {
        int n = 0;
        for (DISPID d : Ids) n += d == id;
        return n;
    }
    int FilterCount() const {
        return Count(DISPID_OnFilterTable) + Count(DISPID_OnFilterView) +
               Count(DISPID_OnFilterProcedure);
    }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, std::uint32_t, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   std::uint32_t*) override {
        Ids.push_back(id);
        const bool filter = id == DISPID_OnFilterTable || id == DISPID_OnFilterView ||
                            id == DISPID_OnFilterProcedure;
        if (filter && params->cArgs == 2) {
            // Positional arguments arrive last first: Visible, then the name.
            const std::string name = Utf8FromBstr(params->rgvarg[1].bstrVal);
            Filtered.push_back(name);
            if (Hidden.count(name)) *params->rgvarg[0].pboolVal = 0;
        }
        return S_OK;
    }

private:
    std::vector<DISPID> Ids;
};

// Saves an image as PNG under the build's screenshot folder and returns its path.
inline QString SaveScreenshot(const QImage& image, const QString& name) {
    QDir dir(QStringLiteral(TESSALY_TEST_SCREENSHOT_DIR));
    dir.mkpath(QStringLiteral("."));
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path;
}

}  // namespace treetest
