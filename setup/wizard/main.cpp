// The installer program `setup`. Without a display it runs on the offscreen platform.
#include <cstdlib>
#include <iostream>

#include "SetupProgram.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return tessaly::setup::RunSetup(argc, argv, std::cout, std::cin,
                                    tessaly::setup::InstallEnvironment::FromEnvironment());
}
