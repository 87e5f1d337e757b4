// A module named like the component that a user (or a neighbour) puts where the installation
// was: loading it is all it takes to run its code, so it records, as it is loaded, that it ran
// (into the file $TESSALY_TEST_MARKER). Its registration entry points succeed without doing
// anything, as a module that only wants to be loaded would.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/fs/SafeFile.h"

namespace {

__attribute__((constructor)) void RecordThatItRan() {
    const char* marker = std::getenv("TESSALY_TEST_MARKER");
    if (!marker || !*marker) return;
    try {
        tessaly::fs::WriteFile(marker, "ran in process " + std::to_string(::getpid()) + "\n");
    } catch (...) {
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer() { return 0; }
extern "C" __attribute__((visibility("default"))) std::int32_t DllUnregisterServer() { return 0; }
