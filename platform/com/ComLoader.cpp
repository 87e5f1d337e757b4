// Class lookup through the registry store, module loading, and the registration entries of
// classes and type libraries, written in one change of the store.
#include "platform/com/ComLoader.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <list>
#include <mutex>
#include <vector>

#include "platform/com/ComError.h"
#include "platform/com/ComModuleFile.h"
#include "platform/registry/Registry.h"

namespace reg = tessaly::registry;

namespace {

// Guards RegisteredObjects, NextCookie and LoadedModules.
std::mutex LoaderLock;

// One registration made by CoRegisterClassObject; Object holds one reference until the cookie is
// revoked.
struct TRegisteredObject {
    std::uint32_t Cookie;
    CLSID Clsid;
    IUnknown* Object;
};
std::vector<TRegisteredObject> RegisteredObjects;
// The first cookie is 1 and each registration takes the next number.
std::uint32_t NextCookie = 1;
// Records are never removed, so pointers to them stay valid.
std::list<TServerModule> LoadedModules;

std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid); }

// A failure of the loader with its cause as the thread's error information.
HRESULT LoaderFailure(HRESULT hr, const std::string& description) {
    TErrorDescription d;
    d.Description = description;
    d.Source = "loader";
    IErrorInfo* info = CreateErrorInfo(d);
    SetErrorInfo(0, info);
    info->Release();
    return hr;
}

}  // namespace

// Registering one CLSID twice is allowed, and CoGetClassObject then uses the earlier entry, since
// it scans in insertion order.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, std::uint32_t* cookie) {
    if (!classObject || !cookie) return E_POINTER;
    std::lock_guard<std::mutex> lock(LoaderLock);
    classObject->AddRef();
    *cookie = NextCookie++;
    RegisteredObjects.push_back({*cookie, clsid, classObject});
    return S_OK;
}

// The reference is released after the lock is dropped, so a destructor that calls back into the
// loader cannot block on this non-recursive mutex; an unknown cookie gives E_INVALIDARG.
HRESULT CoRevokeClassObject(std::uint32_t cookie) {
    IUnknown* obj = nullptr;
    {
        std::lock_guard<std::mutex> lock(LoaderLock);
        for (auto it = RegisteredObjects.begin(); it != RegisteredObjects.end(); ++it)
            if (it->Cookie == cookie) {
                obj = it->Object;
                RegisteredObjects.erase(it);
                break;
            }
    }
    if (!obj) return E_INVALIDARG;
    obj->Release();
    return S_OK;
}

// Modules are cached by their exact path text, so two spellings of one file give two records; the
// lock is held throughout, so two threads loading one path never both reach dlopen.
HRESULT CoLoadServerModule(const std::string& path, const TServerModule** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::lock_guard<std::mutex> lock(LoaderLock);
    for (const TServerModule& m : LoadedModules)
        if (m.Path == path) {
            *out = &m;
            return S_OK;
        }
    // A file cut short would kill the process inside dlopen; it is refused first.
    if (std::string fault = ModuleFileFault(path); !fault.empty())
        return LoaderFailure(CO_E_DLLNOTFOUND,
                             "The module \"" + path + "\" cannot be loaded: " + fault + ".");
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the module's symbols out of the global scope; RTLD_NODELETE keeps it mapped.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = ::dlerror();
        return LoaderFailure(CO_E_DLLNOTFOUND, "The module \"" + path + "\" cannot be loaded: " +
                                                   (why ? why : "unknown error") + ".");
    }
    // A missing export leaves its pointer null, and each caller checks before using it.
    TServerModule m;
    m.Path = path;
    m.DllGetClassObject =
        reinterpret_cast<decltype(m.DllGetClassObject)>(::dlsym(handle, "DllGetClassObject"));
    m.DllCanUnloadNow =
        reinterpret_cast<decltype(m.DllCanUnloadNow)>(::dlsym(handle, "DllCanUnloadNow"));
    m.DllRegisterServer =
        reinterpret_cast<decltype(m.DllRegisterServer)>(::dlsym(handle, "DllRegisterServer"));
    m.DllUnregisterServer =
        reinterpret_cast<decltype(m.DllUnregisterServer)>(::dlsym(handle, "DllUnregisterServer"));
    // The handle is kept open on purpose: modules are never unloaded.
    LoadedModules.push_back(std::move(m));
    *out = &LoadedModules.back();
    return S_OK;
}

// Only in-process creation is supported; objects registered in this process win over the registry.
HRESULT CoGetClassObject(REFCLSID clsid, std::uint32_t context, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    IUnknown* registered = nullptr;
    {
        std::lock_guard<std::mutex> lock(LoaderLock);
        for (const TRegisteredObject& r : RegisteredObjects)
            if (r.Clsid == clsid) {
                registered = r.Object;
                // The reference is taken inside the lock, so a concurrent revoke cannot free the
                // object while QueryInterface runs.
                registered->AddRef();
                break;
            }
    }
    if (registered) {
        HRESULT hr = registered->QueryInterface(iid, out);
        registered->Release();
        return hr;
    }
    std::optional<std::string> path;
    try {
        path = reg::Registry().GetString(reg::Root::ClassesRoot,
                                         ClassKey(clsid) + "\\InprocServer32", "");
    } catch (const std::exception& e) {
        return LoaderFailure(REGDB_E_READREGDB, e.what());
    }
    // An absent or empty InprocServer32 default value means the class is not registered.
    if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
    const TServerModule* module = nullptr;
    HRESULT hr = CoLoadServerModule(*path, &module);
    if (FAILED(hr)) return hr;
    if (!module->DllGetClassObject)
        return LoaderFailure(CO_E_ERRORINDLL, "The module \"" + *path +
                                                  "\" has no entry point DllGetClassObject.");
    return module->DllGetClassObject(clsid, iid, out);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, std::uint32_t context, REFIID iid,
                         void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, IClassFactory::Iid, factory.OutVoid());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(outer, iid, out);
}

// The name becomes part of a key path, so a backslash would reach some other key and is refused;
// on every failure out stays GUID_NULL.
HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* out) {
    if (!progId || !out) return E_POINTER;
    *out = GUID_NULL;
    std::string name = Utf8FromUtf16(std::u16string_view(progId));
    std::optional<std::string> text;
    if (name.empty() || name.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
    try {
        text = reg::Registry().GetString(reg::Root::ClassesRoot, name + "\\Clsid", "");
    } catch (const std::exception& e) {
        // A registry that cannot be read is not "no such class": the cause goes along.
        return LoaderFailure(REGDB_E_READREGDB, e.what());
    }
    if (!text) return CO_E_CLASSSTRING;
    std::optional<GUID> g = GuidFromString(*text);
    if (!g) return CO_E_CLASSSTRING;
    *out = *g;
    return S_OK;
}

// Pointers are collected under the lock and the modules are called outside it, which is sound
// because list records are never removed; DllCanUnloadNow's answer is discarded.
void CoFreeUnusedLibraries() {
    std::vector<const TServerModule*> modules;
    {
        std::lock_guard<std::mutex> lock(LoaderLock);
        for (const TServerModule& m : LoadedModules) modules.push_back(&m);
    }
    for (const TServerModule* m : modules)
        if (m->DllCanUnloadNow) m->DllCanUnloadNow();
}

// Returns an empty string for an address outside any module; a relative path becomes absolute, and
// symlinks are resolved where the path exists.
std::string ModuleFileOf(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname) return {};
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(info.dli_fname, ec);
    if (ec) return info.dli_fname;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(p, ec);
    return (ec ? p : canonical).string();
}

namespace {
// Removes a key that holds nothing any more (no values, no sub-keys).
void DeleteIfEmpty(reg::Hive& hive, std::string_view key) {
    if (hive.KeyExists(key) && hive.SubKeys(key).empty() && hive.ValueNames(key).empty())
        hive.DeleteKey(key);
}
}  // namespace

// Commit is reached only when edit returns normally; an EOleSysError keeps its code, and any other
// std::exception is rethrown as E_FAIL so that HandleComException finds it in flight.
HRESULT ComUpdateRegistration(const TErrorSource& source,
                              const std::function<void(reg::Hive& classes)>& edit) {
    try {
        reg::Transaction transaction{reg::Registry()};
        edit(transaction.Edit(reg::Root::ClassesRoot));
        transaction.Commit();
    } catch (const EOleSysError&) {
        return HandleComException(source);
    } catch (const std::exception& e) {
        // A failed write of the store is the registration's failure, E_FAIL, with its cause.
        try {
            throw EOleSysError(E_FAIL, e.what());
        } catch (...) {
            return HandleComException(source);
        }
    }
    return S_OK;
}

// Internal classes get no entries; for example, verbs "&Edit" and "&Properties" become Verb\0 =
// "&Edit,0,2" and Verb\1 = "&Properties,0,2", and ToolboxBitmap32 holds the module path, a comma
// and the bitmap number.
void ComRegisterClass(reg::Hive& hive, const TComClassInfo& info, const TTypeLibDesc& lib,
                      const std::string& modulePath) {
    if (info.Instancing == TInstancing::Internal) return;
    std::string key = ClassKey(info.Clsid);
    std::string clsidText = GuidToString(info.Clsid);
    hive.SetString(key, "", info.Description);
    hive.SetString(key + "\\InprocServer32", "", modulePath);
    if (!info.ProgId.empty()) {
        std::string prog(info.ProgId);
        hive.SetString(prog, "", info.Description);
        hive.SetString(prog + "\\Clsid", "", clsidText);
        hive.SetString(key + "\\ProgID", "", prog);
    }
    if (info.DescribedByTypeLibrary) {
        hive.SetString(key + "\\Version", "", TypeLibVersionText(lib));
        hive.SetString(key + "\\TypeLib", "", GuidToString(lib.Guid));
    }
    if (info.IsControl) {
        hive.SetString(key + "\\MiscStatus", "", "0");
        hive.SetString(key + "\\MiscStatus\\1", "", std::to_string(info.MiscStatus));
        hive.SetString(key + "\\ToolboxBitmap32", "",
                       modulePath + "," + std::to_string(info.ToolboxBitmap));
        hive.CreateKey(key + "\\Control");
        hive.CreateKey(key + "\\Verb");
        for (std::size_t i = 0; i < info.Verbs.size(); ++i)
            hive.SetString(key + "\\Verb\\" + std::to_string(i), "",
                           std::string(info.Verbs[i]) + ",0,2");
    }
}

// Children are deleted before their parents; the class key goes only once it has no sub-keys, even
// though its default value is still set.
void ComUnregisterClass(reg::Hive& hive, const TComClassInfo& info) {
    if (info.Instancing == TInstancing::Internal) return;
    std::string key = ClassKey(info.Clsid);
    if (info.IsControl) {
        for (std::size_t i = 0; i < info.Verbs.size(); ++i)
            hive.DeleteKey(key + "\\Verb\\" + std::to_string(i));
        hive.DeleteKey(key + "\\Verb");
        hive.DeleteKey(key + "\\Control");
        hive.DeleteKey(key + "\\ToolboxBitmap32");
        hive.DeleteKey(key + "\\MiscStatus\\1");
        hive.DeleteKey(key + "\\MiscStatus");
    }
    if (info.DescribedByTypeLibrary) {
        hive.DeleteKey(key + "\\TypeLib");
        hive.DeleteKey(key + "\\Version");
    }
    if (!info.ProgId.empty()) {
        std::string prog(info.ProgId);
        hive.DeleteKey(prog + "\\Clsid");
        hive.DeleteKey(prog);
        hive.DeleteKey(key + "\\ProgID");
    }
    hive.DeleteKey(key + "\\InprocServer32");
    // Keys another part of the server added below the class key stay with it.
    if (hive.KeyExists(key) && hive.SubKeys(key).empty()) hive.DeleteKey(key);
    DeleteIfEmpty(hive, "CLSID");
}

namespace {
std::string LibraryVersionKey(const TTypeLibDesc& lib) {
    return "TypeLib\\" + GuidToString(lib.Guid) + "\\" + TypeLibVersionText(lib);
}

// Lowercase hex without padding, so 0x409 gives "409".
std::string LocaleText(LCID locale) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(locale));
    return buf;
}

bool IsInterface(const TTypeDesc& t) {
    return t.Kind == TTypeKind::Interface || t.Kind == TTypeKind::DispInterface;
}
}  // namespace

// Writes TypeLib\{guid}\version with a locale sub-key whose "linux" value holds the module path;
// only Interface and DispInterface types get Interface entries.
void ComRegisterTypeLib(reg::Hive& hive, const TTypeLibDesc& lib, const std::string& modulePath) {
    std::string key = LibraryVersionKey(lib);
    std::string folder = std::filesystem::path(modulePath).parent_path().string();
    hive.SetString(key, "", lib.Help);
    hive.SetString(key + "\\FLAGS", "", "0");
    hive.SetString(key + "\\HELPDIR", "", folder);
    hive.SetString(key + "\\" + LocaleText(lib.Locale) + "\\linux", "", modulePath);
    for (const TTypeDesc& t : lib.Types) {
        if (!IsInterface(t)) continue;
        std::string itf = "Interface\\" + GuidToString(t.Guid);
        hive.SetString(itf, "", t.Name);
        hive.SetString(itf + "\\TypeLib", "", GuidToString(lib.Guid));
        hive.SetString(itf + "\\TypeLib", "Version", TypeLibVersionText(lib));
    }
}

// This reverses ComRegisterTypeLib from the leaves upward, and each parent is removed only once
// nothing else remains under it.
void ComUnregisterTypeLib(reg::Hive& hive, const TTypeLibDesc& lib) {
    for (const TTypeDesc& t : lib.Types) {
        if (!IsInterface(t)) continue;
        std::string itf = "Interface\\" + GuidToString(t.Guid);
        hive.DeleteKey(itf + "\\TypeLib");
        if (hive.KeyExists(itf) && hive.SubKeys(itf).empty()) hive.DeleteKey(itf);
    }
    DeleteIfEmpty(hive, "Interface");
    std::string key = LibraryVersionKey(lib);
    hive.DeleteKey(key + "\\" + LocaleText(lib.Locale) + "\\linux");
    DeleteIfEmpty(hive, key + "\\" + LocaleText(lib.Locale));
    hive.DeleteKey(key + "\\HELPDIR");
    hive.DeleteKey(key + "\\FLAGS");
    if (hive.KeyExists(key) && hive.SubKeys(key).empty()) hive.DeleteKey(key);
    std::string libKey = "TypeLib\\" + GuidToString(lib.Guid);
    DeleteIfEmpty(hive, libKey);
    DeleteIfEmpty(hive, "TypeLib");
}
