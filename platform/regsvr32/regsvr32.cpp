// The registration tool: `regsvr32 [/u] [/s] module` loads the module with dlopen and calls its
// DllRegisterServer (or, with /u, DllUnregisterServer). The entry points return an HRESULT; a
// negative one is a failure. Without /s the outcome is printed on standard output; failures are
// always printed on standard error, with the cause the module left as error information when
// it runs on the COM runtime, and the exit code says which step failed:
//   0 done, 1 bad arguments, 3 module not loaded, 4 entry point missing, 5 entry point failed.
// A file that is not a whole ELF object is refused before the dynamic loader sees it.
#include <dlfcn.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/ComModuleFile.h"

namespace {

constexpr int kExitOk = 0, kExitArgs = 1, kExitLoad = 3, kExitEntry = 4, kExitFailed = 5;

bool IsOption(const char* arg, char letter) {
    return (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 'a' + 'A') &&
           arg[2] == '\0';
}

int Usage() {
    std::fprintf(stderr, "Usage: regsvr32 [/u] [/s] module\n"
                         "  /u  unregister the module\n"
                         "  /s  silent: print nothing on success\n");
    return kExitArgs;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false, silent = false;
    const char* module = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (IsOption(argv[i], 'u'))
            unregister = true;
        else if (IsOption(argv[i], 's'))
            silent = true;
        else if (module == nullptr && argv[i][0] != '\0')
            module = argv[i];
        else
            return Usage();
    }
    if (module == nullptr) return Usage();

    // A bare name would make dlopen search the library path; the tool means the file named.
    std::string path = std::strchr(module, '/') ? module : std::string("./") + module;
    if (const std::string fault = ModuleFileFault(path); !fault.empty()) {
        std::fprintf(stderr, "The module \"%s\" failed to load: %s.\n", module, fault.c_str());
        return kExitLoad;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "The module \"%s\" failed to load: %s\n", module,
                     why ? why : "unknown error");
        return kExitLoad;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    using EntryPoint = std::int32_t (*)();
    auto fn = reinterpret_cast<EntryPoint>(::dlsym(handle, entry));
    if (fn == nullptr) {
        std::fprintf(stderr, "The module \"%s\" was loaded, but the entry point %s was not found.\n",
                     module, entry);
        ::dlclose(handle);
        return kExitEntry;
    }
    // The COM runtime, when the module runs on it, holds the cause of a failure; the tool
    // finds it through the module, so it needs no runtime of its own.
    using TakeDescription = std::size_t (*)(char*, std::size_t);
    auto take = reinterpret_cast<TakeDescription>(::dlsym(handle, "ComTakeErrorDescription"));
    if (take) take(nullptr, 0);  // nothing left from before the call
    std::int32_t hr = fn();
    std::string cause;
    if (hr < 0 && take) {
        char text[1024] = "";
        take(text, sizeof text);
        // One line, and one full stop: the message ends the sentence.
        for (const char* c = text; *c; ++c)
            cause += std::iscntrl(static_cast<unsigned char>(*c)) ? ' ' : *c;
        while (!cause.empty() && (cause.back() == '.' || cause.back() == ' ')) cause.pop_back();
    }
    ::dlclose(handle);
    if (hr < 0) {
        std::fprintf(stderr, "%s in \"%s\" failed%s%s. Return code was: 0x%08x\n", entry, module,
                     cause.empty() ? "" : ": ", cause.c_str(), static_cast<unsigned>(hr));
        return kExitFailed;
    }
    if (!silent) std::printf("%s in \"%s\" succeeded.\n", entry, module);
    return kExitOk;
}
