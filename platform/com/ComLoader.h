// The loader: finds a class by its identifier or program identifier through HKEY_CLASSES_ROOT
// of the project's registry store (CLSID\{...}\InprocServer32), loads the server module once
// (RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE, never closed: a module that pulls in Qt cannot be
// unloaded safely) and asks its DllGetClassObject. Class objects registered in the process
// are found first. Also the registry entries a server writes when registering, and the one
// change of the store that a registration makes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/com/ComError.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComTypeTable.h"

namespace tessaly::registry {
class Hive;
}

enum : std::uint32_t { CLSCTX_INPROC_SERVER = 0x1 };

// A class object this process serves without the registry (until revoked).
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, std::uint32_t* cookie);
HRESULT CoRevokeClassObject(std::uint32_t cookie);

// REGDB_E_CLASSNOTREG when the class has no InprocServer32 entry; REGDB_E_READREGDB when the
// registry cannot be read; CO_E_DLLNOTFOUND when the module does not load (a file cut short is
// refused before it reaches the dynamic loader); CO_E_ERRORINDLL when it lacks
// DllGetClassObject; otherwise the module's own answer (CLASS_E_CLASSNOTAVAILABLE for a class
// it does not serve). A failed read of the registry and a module that does not load carry
// their cause as the thread's error information.
HRESULT CoGetClassObject(REFCLSID clsid, std::uint32_t context, REFIID iid, void** out);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, std::uint32_t context, REFIID iid,
                         void** out);
// CO_E_CLASSSTRING when the program identifier is not registered; REGDB_E_READREGDB, with the
// cause (a corrupt file named with its line, a refused lock) as error information, when the
// registry cannot be read.
HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* out);
// Asks every loaded module whether it could be unloaded; nothing is closed.
void CoFreeUnusedLibraries();

// The entry points of a server module.
struct TServerModule {
    std::string Path;
    HRESULT (*DllGetClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT (*DllCanUnloadNow)() = nullptr;
    HRESULT (*DllRegisterServer)() = nullptr;
    HRESULT (*DllUnregisterServer)() = nullptr;
};
// Loads a module once per path; the record lives as long as the process. CO_E_DLLNOTFOUND with
// the cause as error information when the file is not a whole ELF object or does not load.
HRESULT CoLoadServerModule(const std::string& path, const TServerModule** out);

// The absolute file name of the module holding the given code address.
std::string ModuleFileOf(const void* address);

// A server's registration or unregistration as one change of the registry store: `edit` makes
// or removes the entries of HKEY_CLASSES_ROOT (`classes`) with the functions below, and the
// root's file is written once, in one safe write, after edit returns; when edit throws nothing
// is written. A kill at any moment leaves the file wholly as it was or wholly as it will be.
// E_FAIL with the cause as error information from `source` on failure.
HRESULT ComUpdateRegistration(const TErrorSource& source,
                              const std::function<void(tessaly::registry::Hive& classes)>& edit);

// One class's entries: the class key with its description, InprocServer32 naming modulePath,
// the program-identifier keys when it has one, and for classes of the type library Version and
// TypeLib. Controls also get MiscStatus "0", MiscStatus\1 with the status in decimal,
// ToolboxBitmap32 ("module,bitmap"), Control and Verb without values, and one Verb\<n>
// "<name>,0,2" per verb. Internal classes write nothing. Throws on a failure.
void ComRegisterClass(tessaly::registry::Hive& classes, const TComClassInfo& info,
                      const TTypeLibDesc& lib, const std::string& modulePath);
// Removes exactly what ComRegisterClass wrote.
void ComUnregisterClass(tessaly::registry::Hive& classes, const TComClassInfo& info);

// A type library served from modulePath: TypeLib\{libid}\<major.minor> with the library's help
// string, FLAGS "0", HELPDIR (the module's folder) and <locale>\linux naming the module, and per
// interface of the library Interface\{iid} with its name and TypeLib (default value the
// library, "Version" its version).
void ComRegisterTypeLib(tessaly::registry::Hive& classes, const TTypeLibDesc& lib,
                        const std::string& modulePath);
// Removes those keys, and the TypeLib, Interface and library keys once they hold nothing.
void ComUnregisterTypeLib(tessaly::registry::Hive& classes, const TTypeLibDesc& lib);
