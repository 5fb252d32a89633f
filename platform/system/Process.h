#pragma once
// Facts about the running process.
#include <string>

namespace platform {

// Full path of the running executable.
std::string ExecutablePath();
// The folder of a path, without a trailing separator ("/" stays "/").
std::string FolderOf(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace platform
