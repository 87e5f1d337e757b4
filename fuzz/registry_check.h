// The check shared by the registry-file fuzz target and the test that replays its inputs. Any
// text is either refused with an error naming the file and a line, or read as a root that is
// written as a text which reads back as the same root and is written again the same. Returns a
// description of the first fault, or "".
#pragma once

#include <string>
#include <string_view>

#include "platform/registry/RegistryHive.h"

namespace fuzzcheck {

inline std::string CheckRegistryText(std::string_view input) {
    using tessaly::registry::Hive;
    using tessaly::registry::RegistryError;
    Hive read;
    try {
        read = Hive::Parse(input, "/fuzz/HKEY_USERS.reg");
    } catch (const RegistryError& e) {
        const std::string what = e.what();
        if (what.find("/fuzz/HKEY_USERS.reg at line ") == std::string::npos)
            return "a refusal names no file and line: " + what;
        return {};
    }
    const std::string text = read.Serialize();
    Hive again;
    try {
        again = Hive::Parse(text, "written");
    } catch (const RegistryError& e) {
        return std::string("the written text does not read back (") + e.what() + "):\n" + text;
    }
    if (!(again == read)) return "the written text reads back otherwise:\n" + text;
    if (again.Serialize() != text) return "the text is written otherwise the second time:\n" + text;
    return {};
}

}  // namespace fuzzcheck
