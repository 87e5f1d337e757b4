// libFuzzer target fuzz_model_load: a statement the parser accepts loads into the query model,
// builds, and the built text reloads to itself (see model_roundtrip.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/model_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string fault = fuzzcheck::CheckModelRoundTrip(input);
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
