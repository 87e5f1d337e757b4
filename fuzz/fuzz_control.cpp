// libFuzzer targets for the control's persisted state, each through the container's reader of
// one form and into a control made by the module itself (see control_readers.h):
//   fuzz_control_stream   the stream form (IPersistStreamInit)
//   fuzz_control_bag      the property-bag file and IPersistPropertyBag
//   fuzz_control_storage  the storage file and IPersistStorage
// The control needs a Qt application: an offscreen one is made once. No database driver is
// configured, so a connection string in an input cannot reach a server.
#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "activex/TessalyXControl.h"
#include "activex/TessalyXModule.h"
#include "activex/TessalyXPersist.h"
#include "fuzz/control_readers.h"

namespace {

// An object of the module's class through its class factory, as a container would get it.
HRESULT FromModule(REFCLSID clsid, REFIID iid, void** out) {
    ComPtr<IClassFactory> factory;
    HRESULT hr = ControlModule().GetClassObject(clsid, IClassFactory::Iid, factory.OutVoid());
    return FAILED(hr) ? hr : factory->CreateInstance(nullptr, iid, out);
}

fuzzcheck::TControlMakers Makers() {
    fuzzcheck::TControlMakers make;
    make.Control = [] {
        ComPtr<IUnknown> control;
        if (FAILED(FromModule(CLASS_TessalyX, IUnknown::Iid, control.OutVoid()))) std::abort();
        return control;
    };
    make.Objects = [](REFCLSID clsid, IPersistPropertyBag** out) {
        return FromModule(clsid, IPersistPropertyBag::Iid, reinterpret_cast<void**>(out));
    };
    return make;
}

}  // namespace

// Fontconfig keeps what it allocates the first time a font is matched until the process ends;
// that is no leak of ours, whichever input happens to come first.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ODBCSYSINI", "/nonexistent", 1);
    setenv("ODBCINI", "/nonexistent/odbc.ini", 1);
    static QApplication app(*argc, *argv);
    InstallControlPersistence();
    AddTessalyXFactory(ControlModule());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzcheck::TControlMakers make = Makers();
    std::string_view input(reinterpret_cast<const char*>(data), size);
#if defined(FUZZ_CONTROL_BAG)
    const fuzzcheck::TPersistForm& form = fuzzcheck::kBagForm;
#elif defined(FUZZ_CONTROL_STORAGE)
    const fuzzcheck::TPersistForm& form = fuzzcheck::kStorageForm;
#else
    const fuzzcheck::TPersistForm& form = fuzzcheck::kStreamForm;
#endif
    const std::string fault = fuzzcheck::CheckRoundTrip(form, make, input);
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
