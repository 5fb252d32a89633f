#pragma once
// The single-copy guard: a per-user named lock that the system releases when
// the process dies, so a crashed copy never blocks the next start (the
// named-mutex of the desktop this program first ran on).
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class TNamedMutex {
 public:
  enum class Outcome { Created, AlreadyExists, Failed };
  TNamedMutex() = default;
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // CreateMutexA with initial ownership: Created when this process now owns
  // the name, AlreadyExists when another live process does, Failed when the
  // lock could not be made at all.
  Outcome Create(const std::string& name);
  // ReleaseMutex: gives the name up (the process end does it too).
  void Release();
  // The folder Create used for the lock ("" before, or when there was none).
  const std::string& Folder() const { return folder_; }

 private:
  int fd_ = -1;
  std::string folder_;
};

// Where the locks of this user live: a private folder (UserFolders.h:
// PrivateFolder) in XDG_RUNTIME_DIR, else in the user's cache home, else in
// the home's own cache; the same for every copy of the user in the same
// set-up. Empty, with a line in the support log, when none can be had.
std::string InstanceLockFolder();

// A hash of an instance name (FNV-1a, 64 bits), for file names that must be
// short; the same in every copy.
std::uint64_t InstanceNameHash(std::string_view name);

}  // namespace platform
