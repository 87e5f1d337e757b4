// The reading side of a desktop entry's Exec line, as the desktop entry format defines it (undo
// the string escapes, then split into arguments: quotes group, a backslash escapes inside
// quotes, "%%" is "%"). Written apart from the writer, so tests check the writer against the
// format and not against itself; the installer's tests read their shortcuts with it too.
#pragma once

#include <string>
#include <vector>

namespace tessaly::shell::desktop_test {

inline std::vector<std::string> ReadExec(const std::string& value) {
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char e = value[++i];
            unescaped += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 's' ? ' ' : e;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> args;
    std::string cur;
    bool inArg = false, quoted = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (quoted) {
            if (c == '\\' && i + 1 < unescaped.size()) cur += unescaped[++i];
            else if (c == '"') quoted = false;
            else cur += c;
        } else if (c == ' ') {
            if (inArg) args.push_back(cur);
            cur.clear();
            inArg = false;
        } else if (c == '"') {
            quoted = inArg = true;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            cur += '%';
            ++i;
            inArg = true;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(cur);
    return args;
}

// The arguments of the Exec line of a desktop file's text; empty when it has none.
inline std::vector<std::string> ReadExecOfEntry(const std::string& fileText) {
    std::size_t at = fileText.find("\nExec=");
    if (at == std::string::npos) return {};
    at += 6;
    return ReadExec(fileText.substr(at, fileText.find('\n', at) - at));
}

}  // namespace tessaly::shell::desktop_test
