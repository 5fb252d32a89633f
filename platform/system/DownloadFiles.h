#pragma once
// The files of downloads: which folder they go to, and how one is written
// beside the others without ever replacing one (a temporary file of its own,
// renamed to a free name once complete).
#include <string>
#include <string_view>

namespace platform {

// "name (n).ext" for n >= 2 (the extension is what follows the last dot that
// does not begin the name): "report (2).xlsx", "README (3)", ".profile (2)".
std::string NumberedFileName(std::string_view name, int n);

// The download folder from what the user's session says: xdgDownloadDir (the
// environment's XDG_DOWNLOAD_DIR, may be null) when it is an absolute path,
// else the XDG_DOWNLOAD_DIR line of userDirsText (the text of
// user-dirs.dirs: "$HOME/..." or an absolute path in double quotes), else
// home + "/Downloads". A folder that is the home itself means none (as
// xdg-user-dirs writes it for a disabled folder). Empty without a home.
std::string DownloadFolderFrom(const char* xdgDownloadDir, std::string_view userDirsText,
                               const std::string& home);

// DownloadFolderFrom for this process: its environment, the user's
// user-dirs.dirs ($XDG_CONFIG_HOME or ~/.config), its home ($HOME, else the
// password database).
std::string UserDownloadFolder();

// Makes the folder (and the folders above it) when missing, each new one
// 0700; an existing folder is left as it is. False, with problem set, when
// it is not a folder or cannot be made.
bool PrepareDownloadFolder(const std::string& folder, std::string& problem);

// Creates an empty file of this process only (0600, a fresh name) in folder
// for a download that will be called name: ".<name>.part-XXXXXX". Its path,
// or empty with errno set.
std::string CreatePartFile(const std::string& folder, std::string_view name);

// Moves the complete part file to folder/name, or to the first free
// NumberedFileName of it, never over an existing file (rename without
// replacing, or link and unlink where the file system cannot). The name it
// got, or empty with errno set (the part file then stays for the caller).
std::string PlaceWithoutReplacing(const std::string& partPath, const std::string& folder,
                                  std::string_view name);

}  // namespace platform
