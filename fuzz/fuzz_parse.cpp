// libFuzzer targets for the SQL-92 parse entry points (see roundtrip.h for the check):
//   fuzz_select_statement    ParseSelectStatement
//   fuzz_logical_expression  ParseLogicalExpression, the first byte choosing criteria mode
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TznSQL92SyntaxProvider provider;
    std::string_view input(reinterpret_cast<const char*>(data), size);
#ifdef FUZZ_LOGICAL_EXPRESSION
    std::string fault = fuzzcheck::CheckLogicalExpression(provider, input);
#else
    std::string fault = fuzzcheck::CheckSelectStatement(provider, input);
#endif
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
