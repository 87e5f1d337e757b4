// Resources of a server module. ELF has no resource directory, so a module keeps each
// resource in a read-only section of its own, named ".tessaly_<kind>_<id>" (the toolbox
// image is ".tessaly_bitmap_1"), and its version block in ".tessaly_version": NUL-free
// "Name=value" lines that standard ELF tools print (readelf -p .tessaly_version). This unit
// reads such sections from a module file without loading it, and splits the registry's
// "module,id" entries (ToolboxBitmap32).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/ComBase.h"

// The bytes of a named section of a 64-bit ELF file; empty when the file cannot be read, is
// no such ELF file or has no section of that name (the reader never trusts the file's sizes).
std::optional<std::string> ReadModuleSection(const std::string& path, std::string_view section);

// A module's resource of a kind ("bitmap") and number.
std::optional<std::string> ReadModuleResource(const std::string& path, std::string_view kind,
                                              int id);

// "path,id" as ToolboxBitmap32 holds it: the path (blanks and commas inside kept) and the
// number after the last comma; empty for a text without a valid number.
struct TResourceEntry {
    std::string Path;
    int Id = 0;
};
std::optional<TResourceEntry> ParseResourceEntry(std::string_view text);
