// The installer's command line. Every option is recognised and stored, but only the help request
// has an effect: it prints the option listing, waits for Enter and ends the run with exit code 1.
//
// The program's main calls HandleCommandLine first:
//
//   auto cl = tessaly::setup::HandleCommandLine(argc, argv, std::cout, std::cin);
//   if (cl.exitNow) return cl.exitCode;
//   // go on: create the installation state (InstallData.h) and show the wizard
//
// Options are matched in listing order; the first item that takes an argument wins and arguments
// no item takes are ignored. Boolean options match their name in any case and "name-" clears
// them; string options take the rest of an argument that starts with their name (any case); the
// folder option keeps its old value when the folder does not exist.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace tessaly::setup {

class TItem {
public:
    TItem(std::string name, std::string help) : Name(std::move(name)), Help(std::move(help)) {}
    virtual ~TItem() = default;
    // True when `argument` is this item's option; an override stores the value it carries.
    virtual bool Parse(const std::string& argument);
    // Text after the name in the listing: "X" for items that take a value.
    virtual std::string Placeholder() const { return {}; }

    std::string Name;  // empty: a separator line in the listing
    std::string Help;  // empty: the item is not listed
};

class TBoolItem : public TItem {
public:
    TBoolItem(std::string name, std::string help, bool* target)
        : TItem(std::move(name), std::move(help)), target_(target) {}
    bool Parse(const std::string& argument) override;

private:
    bool* target_;
};

class TStringItem : public TItem {
public:
    TStringItem(std::string name, std::string help, std::string* target)
        : TItem(std::move(name), std::move(help)), target_(target) {}
    bool Parse(const std::string& argument) override;
    std::string Placeholder() const override { return "X"; }

protected:
    std::string* target_;
};

class TDirItem : public TStringItem {
public:
    using TStringItem::TStringItem;
    bool Parse(const std::string& argument) override;
};

class TCmdOptions {
public:
    TCmdOptions() = default;
    virtual ~TCmdOptions() = default;

    // Offers each argument (the program's own path excluded) to the items in listing order.
    void Parse(const std::vector<std::string>& args);
    // The listing: an empty line, one line per listed item, an empty line.
    void PrintHelp(std::ostream& out) const;

    bool IgnoreRunningIde = false;   // "--ignore-ide"
    std::string JclPath;             // "--jcl-path="
    bool KeepFiles = false;          // "--keep-files"
    bool IgnoreIdeVersions = false;  // "--ignore-ide-versions"
    bool IgnoreIdePaths = false;     // "--ignore-ide-paths"
    bool Help = false;               // "--help", "/?", "-h"
    std::string Lang;                // "--lang="
    bool AutoUpdate = false;         // "--autoupdate"
    std::string VbRegKey;            // "--vb-regkey="
    std::string VcRegKey;            // "--vc-regkey="
    std::string NetRegKey;           // "--net-regkey="

protected:
    // Adds the items in listing order; an override may add more after calling this one.
    virtual void RegisterItems(std::vector<std::unique_ptr<TItem>>& items);

private:
    std::vector<std::unique_ptr<TItem>> Items();
};

struct CmdLineOutcome {
    bool exitNow = false;  // true: the program ends now with exitCode
    int exitCode = 0;
    TCmdOptions options;   // the parsed values, for the run that goes on
};

// Parses argv; on a help request prints the listing to `out`, reads one line from `in` (the user
// presses Enter) and returns exitNow with exit code 1.
CmdLineOutcome HandleCommandLine(int argc, const char* const* argv, std::ostream& out,
                                 std::istream& in);

}  // namespace tessaly::setup
