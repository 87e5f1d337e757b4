// A stand-in for the control module: it exports the two registration entry points and records a
// class under HKEY_CLASSES_ROOT the way an in-process server does, with its own path as the
// server. The environment variable TESSALY_TEST_MODULE_FAIL ("register", "unregister" or "all")
// makes the matching entry point fail without touching the registry, so the installer's handling
// of a failed registration can be tested with the real tool and payload.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry/Registry.h"

namespace {

using tessaly::registry::Hive;
using tessaly::registry::Registry;
using tessaly::registry::Root;

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005u);  // E_FAIL
constexpr std::int32_t kUnexpected = static_cast<std::int32_t>(0x8000FFFFu);
constexpr const char* kClsidKey = "CLSID\\{7E3A1C52-4B9D-4F0E-9A61-2D5C8B7F3E10}";
constexpr const char* kProgIdKey = "Tessaly.TestModule";

bool ShouldFail(const char* which) {
    const char* f = std::getenv("TESSALY_TEST_MODULE_FAIL");
    return f && (std::strcmp(f, which) == 0 || std::strcmp(f, "all") == 0);
}

// The file the module was loaded from, by its real name: a module loaded through a descriptor
// (/proc/self/fd/<n>, as the installer hands it over) is registered where the file is.
std::string OwnPath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OwnPath), &info) == 0 || !info.dli_fname) return {};
    char* real = ::realpath(info.dli_fname, nullptr);
    if (!real) return info.dli_fname;
    std::string path = real;
    std::free(real);
    return path;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer() {
    if (ShouldFail("register")) return kFail;
    try {
        std::string path = OwnPath();
        Registry().Update(Root::ClassesRoot, [&](Hive& h) {
            h.SetString(kClsidKey, "", "Tessaly test module");
            h.SetString(std::string(kClsidKey) + "\\InprocServer32", "", path);
            h.SetString(std::string(kClsidKey) + "\\InprocServer32", "ThreadingModel",
                        "Apartment");
            h.SetString(std::string(kProgIdKey) + "\\CLSID", "",
                        "{7E3A1C52-4B9D-4F0E-9A61-2D5C8B7F3E10}");
        });
        return kOk;
    } catch (...) {
        return kUnexpected;
    }
}

extern "C" __attribute__((visibility("default"))) std::int32_t DllUnregisterServer() {
    if (ShouldFail("unregister")) return kFail;
    try {
        Registry().Update(Root::ClassesRoot, [&](Hive& h) {
            h.DeleteTree(kClsidKey);
            h.DeleteTree(kProgIdKey);
        });
        return kOk;
    } catch (...) {
        return kUnexpected;
    }
}
