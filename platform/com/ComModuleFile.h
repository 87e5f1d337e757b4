// The check a program makes before it hands a file to the dynamic loader. The loader maps each
// loadable segment of an ELF object from the file; a segment that reaches past the end of a
// file cut short (an interrupted copy or download) is mapped all the same, and the first touch
// of it kills the process with SIGBUS inside the loader. Checked first, such a file is refused
// with a message instead. Used by the COM loader and the registration tool, which does not link
// the COM runtime.
#pragma once

#include <string>

// Why the file cannot be loaded safely: it cannot be read, is no ELF object of this machine, or
// its header, program headers or a segment reach past its end. Empty for a whole ELF object.
std::string ModuleFileFault(const std::string& path);
