// The four exports of TessalyXControls.ocx. Loading the module makes its class factories and
// nothing else: the registration tool loads it with no Qt application and no display (the
// control itself asks for a Qt application only when it is created). Each
// export is its own error boundary; no exception leaves it.
#include "activex/TessalyXControl.h"
#include "activex/TessalyXControlPages.h"
#include "activex/TessalyXPersist.h"
#include "activex/TessalyXModule.h"
#include "platform/com/ComLoader.h"

#define TSY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Made at load time, as the class library's unit initialisations would.
const bool FactoriesMade = (AddTessalyXFactory(ControlModule()),
                            AddPropertyPageFactories(ControlModule()),
                            InstallControlPropertyPages(), InstallControlPersistence(), true);
}  // namespace

TSY_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    try {
        return ControlModule().GetClassObject(clsid, iid, out);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

TSY_EXPORT HRESULT DllCanUnloadNow() {
    try {
        return ControlModule().CanUnloadNow();
    } catch (...) {
        return S_FALSE;
    }
}

TSY_EXPORT HRESULT DllRegisterServer() {
    try {
        return RegisterControlServer(ModuleFileOf(reinterpret_cast<const void*>(&DllRegisterServer)));
    } catch (...) {
        return E_FAIL;
    }
}

TSY_EXPORT HRESULT DllUnregisterServer() {
    try {
        return UnregisterControlServer();
    } catch (...) {
        return E_FAIL;
    }
}
