// The loader: finds a class by its identifier or program identifier through HKEY_CLASSES_ROOT
// of the project's registry store (CLSID\{...}\InprocServer32), loads the server module once
// (RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE, never closed: a module that pulls in Qt cannot be
// unloaded safely) and asks its DllGetClassObject. Class objects registered in the process
// are found first. Also the per-class registry entries a server writes when registering.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/ComObject.h"
#include "platform/com/ComTypeTable.h"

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

// Writes one class's entries under HKEY_CLASSES_ROOT as one change: the class key with its
// description, InprocServer32 naming modulePath, the program-identifier keys when it has one,
// and for classes of the type library Version and TypeLib. Internal classes write nothing.
// Failures are returned as E_FAIL with error information.
HRESULT ComRegisterClass(const TComClassInfo& info, const TTypeLibDesc& lib,
                         const std::string& modulePath);
// Controls also get MiscStatus "0", MiscStatus\1 with the status in decimal, ToolboxBitmap32
// ("module,bitmap"), Control and Verb without values, and one Verb\<n> "<name>,0,2" per verb.
// Removes exactly what ComRegisterClass wrote.
HRESULT ComUnregisterClass(const TComClassInfo& info);

// Registers a type library served from modulePath: TypeLib\{libid}\<major.minor> with the
// library's help string, FLAGS "0", HELPDIR (the module's folder) and <locale>\linux naming
// the module, and per interface of the library Interface\{iid} with its name and TypeLib
// (default value the library, "Version" its version). One change; E_FAIL on failure.
HRESULT ComRegisterTypeLib(const TTypeLibDesc& lib, const std::string& modulePath);
// Removes those keys, and the TypeLib, Interface and library keys once they hold nothing.
HRESULT ComUnregisterTypeLib(const TTypeLibDesc& lib);
