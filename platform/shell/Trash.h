// The freedesktop trash in the user's data folder (DataHome()/Trash): what the Windows Recycle Bin
// is on Linux. A trashed file keeps an info file with its original path and deletion time, so the
// desktop's file manager can restore it.
#pragma once

#include <filesystem>
#include <string>

namespace tessaly::shell {

std::filesystem::path TrashDir();

// Moves a file, link or folder (with its contents) into the trash and returns where it went.
// `originalPath`, when given, is recorded as the place to restore to (for an item that was moved
// aside before it was trashed). Throws std::runtime_error when it cannot; the item then stays
// where it was.
std::filesystem::path MoveToTrash(const std::filesystem::path& item,
                                  const std::filesystem::path& originalPath = {});
// The same for the entry `name` of the open folder `dirFd`, which is never followed: a link goes
// to the trash as a link. Callers that resolved the folder themselves, without following links,
// use it so that nothing outside that folder is moved.
std::filesystem::path MoveToTrashAt(int dirFd, const std::string& name,
                                    const std::filesystem::path& originalPath);

}  // namespace tessaly::shell
