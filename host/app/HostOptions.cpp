// Command-line parsing and the small text rules of the host program.
#include "host/app/HostOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "platform/db/ADODB.h"

namespace {

// Splits the text at the first "x" or "X" and requires each side to be a number that std::stoi
// reads to its end. For "1200x800", x is 4: the width uses 4 characters and the height uses 3,
// which is 8 - 4 - 1. The outputs change only when both sides pass.
bool ParseSize(const std::string& text, int& width, int& height) {
    const auto x = text.find_first_of("xX");
    // Rules out an empty width ("x800") or an empty height ("1200x") before std::stoi sees either
    // one.
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    try {
        std::size_t used = 0;
        const int w = std::stoi(text.substr(0, x), &used);
        if (used != x) return false;
        const int h = std::stoi(text.substr(x + 1), &used);
        if (used != text.size() - x - 1) return false;
        // The same bounds as the usage text and the error message in ParseHostCommandLine.
        if (w < 100 || h < 100 || w > 10000 || h > 10000) return false;
        width = w;
        height = h;
        return true;
    } catch (const std::exception&) {
        // std::stoi throws invalid_argument when there are no digits and out_of_range on overflow;
        // both count as a malformed size.
        return false;
    }
}

}  // namespace

// Walks the arguments once. An option that takes a value consumes the next argument through
// value(), which advances i. A repeated option overwrites its earlier value, except --hide, which
// collects every value. Every failure is thrown as std::invalid_argument.
THostOptions ParseHostCommandLine(const std::vector<std::string>& args) {
    THostOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            // A value-taking option given as the last argument has nothing to read.
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        // An empty file name would otherwise read as "no such option given".
        auto fileValue = [&]() -> const std::string& {
            const std::string& v = value();
            if (v.empty()) throw std::invalid_argument(a + " needs a file name, not \"\"");
            return v;
        };
        if (a == "--help" || a == "-h") {
            o.Help = true;
        } else if (a == "--database") {
            o.Database = fileValue();
        } else if (a == "--connection") {
            o.Connection = value();
        } else if (a == "--sql") {
            // Unlike the file options, this accepts an empty text.
            o.Sql = value();
        } else if (a == "--sql-file") {
            o.SqlFile = fileValue();
        } else if (a == "--state") {
            o.State = fileValue();
        } else if (a == "--save-state") {
            o.SaveState = fileValue();
        } else if (a == "--screenshot") {
            o.Screenshot = fileValue();
        } else if (a == "--size") {
            const std::string& size = value();
            // ParseSize leaves Width and Height unchanged when it refuses the text.
            if (!ParseSize(size, o.Width, o.Height))
                throw std::invalid_argument("--size wants WIDTHxHEIGHT (100 to 10000), not \"" +
                                            size + "\"");
        } else if (a == "--print-sql") {
            o.PrintSql = true;
        } else if (a == "--hide") {
            o.Hide.push_back(value());
        } else {
            // The unknown argument is echoed back masked, since it may hold a connection string
            // with a password, such as a mistyped option run together with its value.
            throw std::invalid_argument("unknown argument \"" + MaskPasswordsInText(a) +
                                        "\" (see --help)");
        }
    }
    // Checked after the loop, so the order of the options on the command line does not matter.
    if (!o.Database.empty() && !o.Connection.empty())
        throw std::invalid_argument("--database and --connection exclude each other");
    if (o.Sql && !o.SqlFile.empty())
        throw std::invalid_argument("--sql and --sql-file exclude each other");
    return o;
}

// Besides the options, it names --size's range, which ParseSize enforces, and --connection's
// password exposure, which AsksForPassword lets the user avoid.
std::string HostUsage() {
    return "Usage: tessaly-host [options]\n"
           "Holds the Tessaly query builder control: build a SELECT visually, edit its text.\n"
           "\n"
           "  --database FILE      open an SQLite database file\n"
           "  --connection STRING  open a connection string (SQLite: Data Source=FILE;\n"
           "                       ODBC: Driver=...;Server=...;Database=...;Uid=... or DSN=...)\n"
           "  --sql TEXT           load this SELECT statement\n"
           "  --sql-file FILE      load the SELECT statement in FILE (at most 256 KiB)\n"
           "  --state FILE         load the control's saved state (property bag or stream)\n"
           "  --save-state FILE    save the control's state on exit\n"
           "  --screenshot FILE    once connected and the statement shown, save the window\n"
           "                       as a PNG and exit\n"
           "  --size WxH           the window's size, for example 1200x800\n"
           "  --print-sql          print SQL and the formatted SQL on exit\n"
           "  --hide PATTERN       hide database objects whose name matches (* and ?);\n"
           "                       may be given more than once\n"
           "  --help               this text\n"
           "\n"
           "A password given in --connection can be read by other users of this machine\n"
           "while the program runs: leave it out and let the control's login prompt ask.\n"
           "\n"
           "Exit codes: 0 done, 2 bad command line, 3 control not registered or not made,\n"
           "4 connection failed, 5 statement does not parse, 6 state file not read or\n"
           "written, 7 screenshot not saved, 8 a source of the statement the database\n"
           "cannot describe (the statement is shown, that source marked), 1 anything else.\n";
}

std::string ConnectionStringOf(const THostOptions& options) {
    if (!options.Database.empty()) {
        // Quoted, so a file name with ';' stays one value.
        std::string quoted;
        // Each quote is doubled inside the quotes. For example, a"b is written as Data
        // Source="a""b".
        for (char c : options.Database) {
            quoted += c;
            if (c == '"') quoted += '"';
        }
        return "Data Source=\"" + quoted + "\"";
    }
    return options.Connection;
}

// Reads the last " at line L, pos C" in the message and turns the 1-based line and column into a
// byte offset in the statement. It returns npos if that text is missing or either number is below
// 1.
std::size_t ParseErrorOffset(const std::string& statement, const std::string& message) {
    const std::size_t at = message.rfind(" at line ");
    int line = 0, column = 0;
    if (at == std::string::npos ||
        std::sscanf(message.c_str() + at, " at line %d, pos %d", &line, &column) != 2 || line < 1 ||
        column < 1)
        return std::string::npos;
    // CR, LF and CR LF are one break each; an LF right before a CR leaves the break to the CR.
    const std::size_t n = statement.size();
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < n && line > 1; ++i) {
        if (statement[i] == '\n' && i + 1 < n && statement[i + 1] == '\r') continue;
        if (statement[i] == '\r' && i + 1 < n && statement[i + 1] == '\n') ++i;
        if (statement[i] != '\n' && statement[i] != '\r') continue;
        --line;
        lineStart = i + 1;
    }
    // A column past the end of the text is clamped to the statement's length.
    return std::min(n, lineStart + std::size_t(column) - 1);
}

// Matches case-insensitively; '?' matches any one character and '*' matches any run, including an
// empty one.
bool MatchesPattern(const std::string& pattern, const std::string& name) {
    // Iterative wildcard match with one backtrack point: linear in practice, no recursion.
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    // star holds the pattern position of the last '*', and mark holds the name position where that
    // star's match currently ends.
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // An empty pattern matches only an empty name, because trailing stars were skipped first.
    return p == pattern.size();
}

// Removes Qt's own options so that only the program's own reach ParseHostCommandLine.
std::vector<std::string> WithoutQtArguments(const std::vector<std::string>& args) {
    // Those of QGuiApplication and QApplication, with a value and without.
    static const char* const withValue[] = {
        "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
        "-qwindowicon", "-qwindowtitle", "-style", "-stylesheet", "-session", "-display",
        "-geometry", "-title", "-name", "-qmljsdebugger"};
    static const char* const alone[] = {"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount",
                                        "-testability"};
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Qt takes its options with one dash or two (--style Fusion as -style Fusion).
        const std::string single = a.rfind("--", 0) == 0 ? a.substr(1) : a;
        // For "--style=Fusion", single is "-style=Fusion" and name is "-style", so the value is
        // attached and no argument after it is skipped.
        const std::string name = single.substr(0, single.find('='));
        const bool hasValue =
            std::find(std::begin(withValue), std::end(withValue), name) != std::end(withValue);
        if (hasValue) {
            // If this is the last argument, i passes the end and the loop stops.
            if (name == single) ++i;  // the value follows
            continue;
        }
        // Options without a value are matched whole, so a form with "=" is kept.
        if (std::find(std::begin(alone), std::end(alone), single) != std::end(alone)) continue;
        rest.push_back(a);
    }
    return rest;
}

// Returns true only when the string parses, holds no password key, and names a user with a
// non-empty value. An unparsable string gives false.
bool AsksForPassword(const std::string& connectionString) {
    try {
        const TADOConnectionString cs = TADOConnectionString::Parse(connectionString);
        bool user = false;
        for (const TADOConnectionStringItem& item : cs.Items) {
            // Any password key decides false, even if a user key comes later.
            if (TADOConnectionString::IsPasswordKey(item.Key)) return false;
            // The keys the login prompt takes the user name from.
            for (const char* key : {"User ID", "User Name", "UID"})
                if (item.Key.size() == std::char_traits<char>::length(key) &&
                    std::equal(item.Key.begin(), item.Key.end(), key, [](char x, char y) {
                        return std::tolower(static_cast<unsigned char>(x)) ==
                               std::tolower(static_cast<unsigned char>(y));
                    }))
                    user = user || !item.Value.empty();
        }
        return user;
    } catch (const std::exception&) {
        return false;
    }
}
