// The demo database the build made, copied once a test process to a private folder, so nothing
// a test does can spoil it. For the scenes that open it through the data layer.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

inline std::string DemoCopy() {
    static const std::string path = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("tessaly-control-demo-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::filesystem::path file = dir / "shop.db";
        std::filesystem::copy_file(TESSALY_DEMO_DATABASE, file,
                                   std::filesystem::copy_options::overwrite_existing);
        return file.string();
    }();
    return path;
}
