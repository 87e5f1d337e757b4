// The installer program's start: the command line (help ends the run), the installation state,
// then the wizard window until it closes. main() is this one call; tests call it in-process with
// their own folders and drive the window it shows.
#pragma once

#include <iosfwd>

#include "setup/engine/InstallData.h"

namespace tessaly::setup {

// Runs the installer; returns the program's exit code. Creates the Qt application when there is
// none yet (argc and argv must then outlive the call).
int RunSetup(int& argc, char** argv, std::ostream& out, std::istream& in,
             const InstallEnvironment& env);

}  // namespace tessaly::setup
