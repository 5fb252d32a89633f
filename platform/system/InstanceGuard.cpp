// The single-copy guard: an advisory lock on a file in a private folder of
// the user. The kernel drops the lock with the last descriptor, so a copy
// that dies (even by SIGKILL) never leaves a stale lock behind.
#include "platform/system/InstanceGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/system/Log.h"
#include "platform/system/UserFolders.h"

namespace platform {

namespace {

// File names are limited to 255 bytes; a deep program folder makes a longer
// instance name, which keeps its start and gets a hash of the whole.
std::string LockFileName(const std::string& name) {
  constexpr std::size_t kMaxName = 200;
  if (name.size() <= kMaxName) return name + ".lock";
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "-%016llx",
                static_cast<unsigned long long>(InstanceNameHash(name)));
  return name.substr(0, kMaxName) + suffix + ".lock";
}

}  // namespace

std::uint64_t InstanceNameHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string InstanceLockFolder() {
  // Never a predictable name in a folder everyone may write: another user
  // who made it first would hold our locks and so turn the rule off.
  std::string problems;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  std::vector<std::pair<std::string, std::string>> candidates;
  if (runtimeDir && runtimeDir[0] == '/') candidates.emplace_back(runtimeDir, "station-shell");
  candidates.emplace_back(UserCacheHome(), "station-shell-locks");
  candidates.emplace_back(HomeCache(), "station-shell-locks");
  for (const auto& [root, relative] : candidates) {
    std::string problem;
    std::string folder = PrivateFolder(root, relative, problem);
    if (!folder.empty()) {
      if (!problems.empty())
        LogEvent(LogLevel::Warning, "single-copy-lock", "in " + folder + ", not" + problems);
      return folder;
    }
    problems += " " + (root.empty() ? relative : root + "/" + relative) + " (" + problem + ")";
  }
  LogEvent(LogLevel::Warning, "single-copy-lock",
           "no private folder for the lock, a second copy is not stopped:" + problems);
  return {};
}

TNamedMutex::~TNamedMutex() { Release(); }

TNamedMutex::Outcome TNamedMutex::Create(const std::string& name) {
  Release();
  if (name.find('/') != std::string::npos) return Outcome::Failed;
  std::string folder = InstanceLockFolder();
  if (folder.empty()) return Outcome::Failed;
  folder_ = folder;
  std::string path = folder + "/" + LockFileName(name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Outcome::Failed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? Outcome::AlreadyExists : Outcome::Failed;
  }
  fd_ = fd;
  return Outcome::Created;
}

void TNamedMutex::Release() {
  if (fd_ < 0) return;
  // The file stays: removing it would let a later copy lock a new file
  // while another still holds the old one.
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

}  // namespace platform
