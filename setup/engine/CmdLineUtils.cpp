// The installer's command-line options and their help listing.
#include "setup/engine/CmdLineUtils.h"

#include <istream>
#include <ostream>

#include "setup/engine/Utils.h"

namespace tessaly::setup {

namespace {

// Equal lengths together with a prefix match under StartsWith's rule (third argument true) make
// this a whole-text comparison.
bool EqualText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWith(a, b, true);
}

}  // namespace

// The base item, used for separators, never matches any argument.
bool TItem::Parse(const std::string&) { return false; }

bool TBoolItem::Parse(const std::string& argument) {
    if (EqualText(argument, Name)) {
        *target_ = true;
        return true;
    }
    // A trailing "-" turns the option off: "--keep-files-" sets KeepFiles to false.
    if (EqualText(argument, Name + "-")) {
        *target_ = false;
        return true;
    }
    return false;
}

bool TStringItem::Parse(const std::string& argument) {
    // The value is whatever follows the name: "--lang=de" gives "de", and "--lang=" gives an empty
    // value.
    if (!StartsWith(argument, Name, true)) return false;
    *target_ = argument.substr(Name.size());
    return true;
}

bool TDirItem::Parse(const std::string& argument) {
    std::string previous = *target_;
    if (!TStringItem::Parse(argument)) return false;
    // A folder that does not exist restores the earlier value. The argument still counts as
    // matched, so no later item tries it.
    if (!DirectoryExists(*target_)) *target_ = previous;
    return true;
}

// Registration order is both the order of the help listing and the order in which arguments are
// matched. "--ignore-ide-versions" is not taken by "--ignore-ide" because the lengths differ.
void TCmdOptions::RegisterItems(std::vector<std::unique_ptr<TItem>>& items) {
    auto boolean = [&](const char* name, const char* help, bool* target) {
        items.push_back(std::make_unique<TBoolItem>(name, help, target));
    };
    auto text = [&](const char* name, const char* help, std::string* target) {
        items.push_back(std::make_unique<TStringItem>(name, help, target));
    };
    // An item with an empty name prints as a blank line in the help.
    auto separator = [&] { items.push_back(std::make_unique<TItem>("", "")); };

    boolean("--ignore-ide", "Do not check for running development environments.",
            &IgnoreRunningIde);
    boolean("--ignore-ide-versions", "Do not check the versions of the development environments.",
            &IgnoreIdeVersions);
    boolean("--ignore-ide-paths", "Do not check the folders of the development environments.",
            &IgnoreIdePaths);
    separator();
    items.push_back(
        std::make_unique<TDirItem>("--jcl-path=", "Set the JCL root directory to X.", &JclPath));
    boolean("--keep-files", "Do not call \"clean\".", &KeepFiles);
    boolean("--autoupdate", "Updates all IDEs where JVCL 3 is installed.", &AutoUpdate);
    separator();
    text("--vb-regkey=", "Sets the VB6 environment's registry key to X.", &VbRegKey);
    text("--vc-regkey=", "Sets the VC++ 6 environment's registry key to X.", &VcRegKey);
    text("--net-regkey=", "Sets the .NET environment's registry key to X.", &NetRegKey);
    text("--lang=", "Sets the Installer's language to X.", &Lang);
    boolean("--help", "Show this screen.", &Help);
    // The aliases have empty help texts and so are left out of the listing, but they still set
    // Help.
    boolean("/?", "", &Help);
    boolean("-h", "", &Help);
}

// Each call builds fresh items whose targets point into this object's fields.
std::vector<std::unique_ptr<TItem>> TCmdOptions::Items() {
    std::vector<std::unique_ptr<TItem>> items;
    RegisterItems(items);
    return items;
}

void TCmdOptions::Parse(const std::vector<std::string>& args) {
    auto items = Items();
    // The first item that accepts an argument ends the search. An argument no item accepts is
    // ignored without notice.
    for (const auto& arg : args)
        for (const auto& item : items)
            if (item->Parse(arg)) break;
}

void TCmdOptions::PrintHelp(std::ostream& out) const {
    // The items point into this object but only their names and texts are read here.
    auto items = const_cast<TCmdOptions*>(this)->Items();
    out << '\n';
    for (const auto& item : items) {
        if (item->Name.empty()) {
            out << '\n';
            continue;
        }
        if (item->Help.empty()) continue;
        std::string head = item->Name + item->Placeholder();
        // A 6-character head gets 14 spaces, so help texts line up two columns further at column
        // 22; a head of 20 or more pushes its text further right.
        if (head.size() < 20) head.append(20 - head.size(), ' ');
        out << head << "  " << item->Help << '\n';
    }
    out << '\n';
    out.flush();
}

CmdLineOutcome HandleCommandLine(int argc, const char* const* argv, std::ostream& out,
                                 std::istream& in) {
    CmdLineOutcome outcome;
    std::vector<std::string> args;
    // argv[0] is skipped, and a null entry becomes an empty string.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    outcome.options.Parse(args);
    if (outcome.options.Help) {
        outcome.options.PrintHelp(out);
        std::string line;
        std::getline(in, line);  // the user presses Enter; end of input does as well
        outcome.exitNow = true;
        // After the help listing the caller is told to exit at once with code 1.
        outcome.exitCode = 1;
    }
    return outcome;
}

}  // namespace tessaly::setup
