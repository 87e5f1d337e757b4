// The freedesktop trash in the user's data folder (DataHome()/Trash): what the Windows Recycle Bin
// is on Linux. A trashed file keeps an info file with its original path and deletion time, so the
// desktop's file manager can restore it.
#pragma once

#include <filesystem>
#include <functional>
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
//
// The info file appears whole (its name is taken and its text written in one step), then the
// item is moved. A `mark`, when given, is written into the info file (as the extension key
// "X-Tessaly-Setup", which the trash's readers pass over), so that what a killed caller left can
// be told from the entries of every other program that shares the trash. `onStep` is called with
// "info-temporary" (the info file's text written, not yet in place) and "info-written" (in
// place, the item not yet moved): where tests stop a caller.
std::filesystem::path MoveToTrashAt(int dirFd, const std::string& name,
                                    const std::filesystem::path& originalPath,
                                    const std::string& mark = {},
                                    const std::function<void(const char*)>& onStep = {});

// Removes from the trash's info folder what a killed MoveToTrashAt with this `mark` left: info
// files carrying the mark whose item never arrived, and the info writer's temporaries that
// carry it or are still empty. Entries of other programs (and complete ones) are left alone.
// Only a caller that knows no writer with the mark is at work may call it. Returns how many went.
int RemoveUnfinishedTrashEntries(const std::string& mark);

}  // namespace tessaly::shell
