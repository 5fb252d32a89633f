#pragma once
// The folders of the user who runs the program, and whether a folder may be
// written.
#include <string>

namespace platform {

// The user's cache home: $XDG_CACHE_HOME when it is an absolute path, else
// $HOME/.cache (the home from the password database when HOME is unset).
// Empty when no home is known.
std::string UserCacheHome();

// Whether this process may create files in the folder: the system grants it
// write access, and the folder's mode gives write permission to someone. The
// second test makes a folder set read-only with chmod a-w read-only for root
// too, which the system's own check lets through.
bool FolderWritable(const std::string& path);

// Why others than this process's user could change what is in the folder:
// it is a link or not a folder, belongs to another user, or its group or
// everyone may write it. Empty when it is the user's alone. Looked at
// without following a link.
std::string WhyNotPrivate(const std::string& path);

// Opens (making it when missing, mode 0600) the lock file at path for
// reading and writing, never through a link: a lock is used only when it is
// a plain file of this user. One that is not (a link, another user's file,
// left where others could once write) is removed and made anew, and
// `problem` says so. -1, with `problem` saying why, when no lock of the
// user's own can be had.
int OpenOwnLockFile(const std::string& path, std::string& problem);

// The user's home cache, $HOME/.cache (the home from the password database
// when HOME is unset), whatever XDG_CACHE_HOME says. Empty when no home is known.
std::string HomeCache();

// root + "/" + relative (folders separated by "/"), each missing folder made
// 0700, when every folder below root is a real folder (never a link) of this
// user that no one else may write, and the last one has mode 0700 (set on the
// folder itself when it is ours). Checked on the opened folders, so a link or
// a folder another user made first is refused, not followed. Empty, with
// `problem` saying why, when that cannot be had: the caller then looks
// elsewhere. root itself is the user's choice (a cache home, made 0700 when
// missing) and may be shared with others, if only its sticky bit keeps them
// from renaming what is ours.
std::string PrivateFolder(const std::string& root, const std::string& relative,
                          std::string& problem);

}  // namespace platform
