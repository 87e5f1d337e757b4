// libFuzzer targets for the SQL-92 parse entry points (see roundtrip.h for the check):
//   fuzz_select_statement    ParseSelectStatement
//   fuzz_logical_expression  ParseLogicalExpression, the first byte choosing criteria mode
//   fuzz_from_object         ParseFromObject
//   fuzz_select_item         ParseSelectItem
//   fuzz_object_name         ParseObjectName
//   fuzz_direct_build        every entry point, the first byte choosing which: building without
//                            exploring and exploring give the same outcome (direct_build.h)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "fuzz/direct_build.h"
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
#elif defined(FUZZ_DIRECT_BUILD)
    if (input.empty()) return 0;
    const auto entry = fuzzcheck::AllEntries[static_cast<unsigned char>(input[0]) %
                                             std::size(fuzzcheck::AllEntries)];
    input.remove_prefix(1);
    std::string fault = fuzzcheck::CheckDirectBuild(entry, input);
#else
    std::string fault = fuzzcheck::CheckSelectStatement(provider, input);
#endif
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
