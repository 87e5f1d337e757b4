// Factories and registration of the control module's classes.
#include "activex/TessalyXModule.h"

#include "activex/TessalyXControls_TLB.h"
#include "activex/TessalyXSelectFormat.h"
#include "activex/TessalyXTreeOptions.h"
#include "platform/com/ComLoader.h"

namespace {

struct TClassData {
    std::string ProgId;
    std::string Description;
    TComClassInfo Info;
};

// Class data lives in static storage; the views of Info point into its own strings.
TClassData* MakeClass(std::string_view className, IID defaultIid, TInstancing instancing) {
    const TTypeLibDesc& lib = TessalyXControlsLibrary();
    const TTypeDesc& type = TessalyXType(className);
    auto* d = new TClassData{std::string(lib.Name) + "." + std::string(className),
                             std::string(type.Help), {}};
    d->Info = TComClassInfo{type.Guid,      type.Name,  d->ProgId, d->Description,
                            defaultIid,     instancing, true};
    return d;
}

}  // namespace

const TComClassInfo& TessalyXClassInfo() {
    static const TClassData* d =
        MakeClass("TessalyX", IID_ITessalyX, TInstancing::MultipleInstances);
    return d->Info;
}

const TComClassInfo& TreeOptionsClassInfo() {
    static const TClassData* d =
        MakeClass("tsyxTreeOptions", IID_ITessalyTreeOptions, TInstancing::Internal);
    return d->Info;
}

const TComClassInfo& SelectFormatClassInfo() {
    static const TClassData* d =
        MakeClass("tsyxSelectFormat", IID_ISQLBuilderSelectFormat, TInstancing::MultipleInstances);
    return d->Info;
}

TComModule& ControlModule() {
    static TComModule& module = *[] {
        // Never destroyed: a factory may still be referenced while the process ends.
        auto* m = new TComModule();
        m->AddFactory(
            new TComClassFactory(*m, TreeOptionsClassInfo(), &TtsyxTreeOptions::CreateForFactory));
        m->AddFactory(new TComClassFactory(*m, SelectFormatClassInfo(),
                                           &TtsyxSelectFormat::CreateForFactory));
        return m;
    }();
    return module;
}

HRESULT RegisterControlServer(const std::string& modulePath) {
    for (TComClassFactory* f : ControlModule().Factories()) {
        HRESULT hr = ComRegisterClass(f->ClassInfo(), TessalyXControlsLibrary(), modulePath);
        if (FAILED(hr)) return E_FAIL;
    }
    return S_OK;
}

HRESULT UnregisterControlServer() {
    for (TComClassFactory* f : ControlModule().Factories()) {
        HRESULT hr = ComUnregisterClass(f->ClassInfo());
        if (FAILED(hr)) return E_FAIL;
    }
    return S_OK;
}
