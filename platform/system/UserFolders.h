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

}  // namespace platform
