// Factories and registration of the control module's classes.
#include "activex/TessalyXModule.h"

#include <array>

#include "activex/TessalyXControls_TLB.h"
#include "activex/TessalyXSelectFormat.h"
#include "activex/TessalyXTreeOptions.h"
#include "platform/com/ComLoader.h"

namespace {

// Holds the strings that Info's views point into, so a record must outlive every use of its Info;
// each record is made with new and never freed.
struct TClassData {
    std::string ProgId;
    std::string Description;
    TComClassInfo Info;
};

// Class data lives in static storage; the views of Info point into its own strings.
TClassData* MakeClass(std::string_view className, IID defaultIid, TInstancing instancing) {
    const TTypeLibDesc& lib = TessalyXControlsLibrary();
    const TTypeDesc& type = TessalyXType(className);
    // The program identifier is the library name, a dot and the class name, so class
    // "tsyxTreeOptions" gets "<library name>.tsyxTreeOptions"; the description is the type's help
    // string.
    auto* d = new TClassData{std::string(lib.Name) + "." + std::string(className),
                             std::string(type.Help), {}};
    // Info is filled only after the record exists on the heap, so its views refer to d's own
    // ProgId and Description, which stay in place for the process.
    d->Info = TComClassInfo{type.Guid,      type.Name,  d->ProgId, d->Description,
                            defaultIid,     instancing, true};
    return d;
}

// A property page: no type-library name, so no program identifier and no Version/TypeLib.
TClassData* MakePage(const char* className, CLSID clsid) {
    // A page gets an empty program identifier and a description built from its class name, e.g.
    // "TfmTSYOptions property page", with IPropertyPage as its default interface.
    auto* d = new TClassData{{}, std::string(className) + " property page", {}};
    d->Info = TComClassInfo{clsid, className, {}, d->Description, IPropertyPage::Iid,
                            TInstancing::MultipleInstances, false};
    return d;
}

// OLEMISC_SIMPLEFRAME | OLEMISC_ACTSLIKELABEL with the flags every active form adds
// (RECOMPOSEONRESIZE, CANTLINKINSIDE, INSIDEOUT, ACTIVATEWHENVISIBLE, SETCLIENTSITEFIRST).
constexpr std::uint32_t kControlMiscStatus = 0x12000 | 0x1 | 0x10 | 0x80 | 0x100 | 0x20000;
// Keeps the sum equal to the figure the header gives for the control.
static_assert(kControlMiscStatus == 205201);
constexpr std::string_view kControlVerbs[] = {"Properties"};

}  // namespace

const TComClassInfo& TessalyXClassInfo() { return ControlClassInfo(); }

const TComClassInfo& TreeOptionsClassInfo() {
    // Made once, on the first call; later calls return the same record.
    static const TClassData* d =
        MakeClass("tsyxTreeOptions", IID_ITessalyTreeOptions, TInstancing::Internal);
    return d->Info;
}

const TComClassInfo& SelectFormatClassInfo() {
    static const TClassData* d =
        MakeClass("tsyxSelectFormat", IID_ISQLBuilderSelectFormat, TInstancing::MultipleInstances);
    return d->Info;
}

const TComClassInfo& MainPropsClassInfo() {
    static const TClassData* d =
        MakePage("TfmTSYOptions", MakeGuid("{D3B6E71D-AA52-47C5-96BE-0111FD0F9863}"));
    return d->Info;
}

const TComClassInfo& SQLBuilderPropsClassInfo() {
    static const TClassData* d =
        MakePage("TfmSQLBuilderOptions", MakeGuid("{18676109-8C48-454F-9A81-20FFAF508C55}"));
    return d->Info;
}

const TComClassInfo& ControlClassInfo() {
    // The control starts from the library-derived record and then gets the fields only a control
    // carries.
    static const TClassData* d = [] {
        TClassData* c = MakeClass("TessalyX", IID_ITessalyX, TInstancing::MultipleInstances);
        c->Info.IsControl = true;
        c->Info.MiscStatus = kControlMiscStatus;
        c->Info.ToolboxBitmap = 1;
        c->Info.Verbs = kControlVerbs;
        return c;
    }();
    return d->Info;
}

std::span<const TComClassInfo* const> ModuleClasses() {
    // The order is the registration order; unregistration walks it backwards.
    static const std::array<const TComClassInfo*, 5> classes{
        &TreeOptionsClassInfo(), &SelectFormatClassInfo(), &MainPropsClassInfo(),
        &SQLBuilderPropsClassInfo(), &ControlClassInfo()};
    return classes;
}

TComModule& ControlModule() {
    static TComModule& module = *[] {
        // Never destroyed: a factory may still be referenced while the process ends.
        auto* m = new TComModule();
        // Only the two option classes get factories here.
        m->AddFactory(
            new TComClassFactory(*m, TreeOptionsClassInfo(), &TtsyxTreeOptions::CreateForFactory));
        m->AddFactory(new TComClassFactory(*m, SelectFormatClassInfo(),
                                           &TtsyxSelectFormat::CreateForFactory));
        return m;
    }();
    return module;
}

HRESULT RegisterControlServer(const std::string& modulePath) {
    const TTypeLibDesc& lib = TessalyXControlsLibrary();
    // The type library is registered before the classes, all inside one registry change.
    return ComUpdateRegistration({lib.Name, IID{}}, [&](tessaly::registry::Hive& classes) {
        ComRegisterTypeLib(classes, lib, modulePath);
        for (const TComClassInfo* info : ModuleClasses())
            ComRegisterClass(classes, *info, lib, modulePath);
    });
}

HRESULT UnregisterControlServer() {
    const TTypeLibDesc& lib = TessalyXControlsLibrary();
    return ComUpdateRegistration({lib.Name, IID{}}, [&](tessaly::registry::Hive& classes) {
        // The control first, as its own entries go before the common ones.
        auto classList = ModuleClasses();
        // Reverse order: the control goes first and the tree options last, then the type library
        // once no class remains.
        for (auto it = classList.rbegin(); it != classList.rend(); ++it)
            ComUnregisterClass(classes, **it);
        ComUnregisterTypeLib(classes, lib);
    });
}
