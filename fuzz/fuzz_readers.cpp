// libFuzzer targets for the readers of a user's files and settings (see the check headers):
//   fuzz_connection_string  connection-string parser and builder, round trip
//   fuzz_registry_file      the registry store's file reader, round trip
//   fuzz_password_masking   no character of a password survives the masking of free text
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#if defined(FUZZ_REGISTRY_FILE)
#include "fuzz/registry_check.h"
#elif defined(FUZZ_PASSWORD_MASKING)
#include "fuzz/password_masking_check.h"
#else
#include "fuzz/connection_string_check.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
#if defined(FUZZ_REGISTRY_FILE)
    const std::string fault = fuzzcheck::CheckRegistryText(input);
#elif defined(FUZZ_PASSWORD_MASKING)
    const std::string fault = fuzzcheck::CheckPasswordMasking(input);
#else
    const std::string fault = fuzzcheck::CheckConnectionString(input);
#endif
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
