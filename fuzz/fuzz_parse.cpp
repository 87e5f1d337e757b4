// libFuzzer targets for the SQL-92 parse entry points (see roundtrip.h for the check):
//   fuzz_select_statement    ParseSelectStatement
//   fuzz_logical_expression  ParseLogicalExpression, the first byte choosing criteria mode
//   fuzz_from_object         ParseFromObject
//   fuzz_select_item         ParseSelectItem
//   fuzz_object_name         ParseObjectName
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TznSQL92SyntaxProvider provider;
    std::string_view input(reinterpret_cast<const char*>(data), size);
#if defined(FUZZ_LOGICAL_EXPRESSION)
    std::string fault = fuzzcheck::CheckLogicalExpression(provider, input);
#elif defined(FUZZ_FROM_OBJECT)
    std::string fault = fuzzcheck::CheckFromObject(provider, input);
#elif defined(FUZZ_SELECT_ITEM)
    std::string fault = fuzzcheck::CheckSelectItem(provider, input);
#elif defined(FUZZ_OBJECT_NAME)
    std::string fault = fuzzcheck::CheckObjectName(provider, input);
#else
    std::string fault = fuzzcheck::CheckSelectStatement(provider, input);
#endif
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
