// The host program's command line: what it was asked to open, show and leave behind, and the
// exit codes it ends with, one per kind of failure, so scripts can tell them apart.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

enum THostExit : int {
    hxOk = 0,
    hxFailure = 1,         // anything not listed below
    hxUsage = 2,           // a bad command line
    hxNoControl = 3,       // the control is not registered or cannot be made
    hxConnection = 4,      // the connection failed
    hxStatement = 5,       // the statement does not parse
    hxState = 6,           // a state file that cannot be read or written
    hxScreenshot = 7,      // the screenshot could not be saved
    hxDescribe = 8,        // the database cannot describe a source of the statement
};

// The largest statement file the host reads (stated in --help): a statement costs the parser
// several hundred bytes of memory per byte of text.
constexpr std::size_t kMaxStatementFile = 256 * 1024;

struct THostOptions {
    std::string Database;    // an SQLite file
    std::string Connection;  // a connection string of the database layer
    std::optional<std::string> Sql;
    std::string SqlFile;
    std::string State;      // loaded at start
    std::string SaveState;  // saved on exit
    std::string Screenshot;
    int Width = 0, Height = 0;
    bool PrintSql = false;
    std::vector<std::string> Hide;  // wildcard patterns of names the filter events hide
    bool Help = false;
};

// Parses argv (without the program name). Throws std::invalid_argument with a one-line message
// for a bad command line.
THostOptions ParseHostCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string HostUsage();

// The connection string the options ask for (the SQLite file wins over nothing, a connection
// string over nothing; both given is a usage error caught by the parser); empty for none.
std::string ConnectionStringOf(const THostOptions& options);

// Where in statement (a byte offset) the parse error that message reports stands: the message
// ends in "at line L, pos P" (both from 1, the column in bytes), and lines break where the
// parser counts them. npos when the message names no position.
std::size_t ParseErrorOffset(const std::string& statement, const std::string& message);

// Whether name matches a wildcard pattern ('*' any run, '?' one character), ignoring ASCII case.
bool MatchesPattern(const std::string& pattern, const std::string& name);

// The arguments without those Qt takes for itself (-platform NAME, -style NAME, -reverse, ...,
// also written -style=NAME, and each with two dashes as well): Qt reads them when the
// application starts, the host the rest.
std::vector<std::string> WithoutQtArguments(const std::vector<std::string>& args);

// Whether a connection string names a user and holds no password: the control's login prompt
// then asks for it. A string that does not parse asks nothing.
bool AsksForPassword(const std::string& connectionString);
