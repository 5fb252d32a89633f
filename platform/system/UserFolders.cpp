#include "platform/system/UserFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace platform {

std::string UserCacheHome() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  return HomeCache();
}

std::string HomeCache() {
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
    home = env;
  } else {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
      home = found->pw_dir;
    }
  }
  if (home.empty()) return {};
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return (home == "/" ? "" : home) + "/.cache";
}

bool FolderWritable(const std::string& path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return access(path.c_str(), W_OK | X_OK) == 0;
}

std::string WhyNotPrivate(const std::string& path) {
  struct stat info {};
  if (path.empty() || lstat(path.c_str(), &info) != 0) return "cannot be looked at";
  if (S_ISLNK(info.st_mode)) return "is a link";
  if (!S_ISDIR(info.st_mode)) return "is not a folder";
  if (info.st_uid != geteuid()) return "belongs to another user";
  if ((info.st_mode & S_IWOTH) != 0) return "may be written by everyone";
  if ((info.st_mode & S_IWGRP) != 0) return "may be written by its group";
  return {};
}

namespace {

// A descriptor of path when it is a plain file of this user, else -1 (closed).
int OwnPlainFile(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(fd);
    errno = EPERM;
    return -1;
  }
  // O_NONBLOCK only kept a planted FIFO from holding the open up.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int OpenOwnLockFile(const std::string& path, std::string& problem) {
  problem.clear();
  int fd = OwnPlainFile(path, O_CREAT);
  if (fd >= 0) return fd;
  if (errno != ELOOP && errno != EPERM && errno != ENXIO && errno != EISDIR) {
    problem = path + ": " + std::strerror(errno);
    return -1;
  }
  // Not ours to trust: whoever made it could hold it for ever, and the
  // earlier run's data would never be cleared.
  if (unlink(path.c_str()) != 0 && !(errno == EISDIR && rmdir(path.c_str()) == 0)) {
    problem = path + " is not the user's own file and cannot be removed: " + std::strerror(errno);
    return -1;
  }
  fd = OwnPlainFile(path, O_CREAT | O_EXCL);
  problem = fd >= 0 ? path + " was not the user's own file: made anew"
                    : path + " cannot be made anew: " + std::strerror(errno);
  return fd;
}

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string Octal(mode_t mode) {
  std::ostringstream text;
  text << std::oct << (mode & 07777);
  return text.str();
}

}  // namespace

std::string PrivateFolder(const std::string& root, const std::string& relative,
                          std::string& problem) {
  problem.clear();
  if (root.empty() || root[0] != '/') {
    problem = "no folder to make it in";
    return {};
  }
  // The cache home itself may not be there yet on a new account.
  for (std::size_t slash = root.find('/', 1); ; slash = root.find('/', slash + 1)) {
    mkdir(root.substr(0, slash).c_str(), 0700);  // EEXIST for all but the missing ones
    if (slash == std::string::npos) break;
  }
  Descriptor folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (folder.get() < 0 || fstat(folder.get(), &info) != 0) {
    problem = root + ": " + std::strerror(errno);
    return {};
  }
  // Others who may write root could rename our folder and put theirs in its
  // place, unless the sticky bit forbids it.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0 &&
      info.st_uid != geteuid()) {
    problem = root + " may be written by others";
    return {};
  }
  std::string path = root;
  std::stringstream parts(relative);
  std::string part;
  bool any = false;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    if (part == "." || part == "..") {
      problem = "not a plain folder name: " + part;
      return {};
    }
    path += "/" + part;
    any = true;
    if (mkdirat(folder.get(), part.c_str(), 0700) != 0 && errno != EEXIST) {
      problem = path + ": " + std::strerror(errno);
      return {};
    }
    Descriptor next(openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      problem = path + (errno == ELOOP || errno == ENOTDIR ? ": a link or not a folder"
                                                           : std::string(": ") + std::strerror(errno));
      return {};
    }
    if (fstat(next.get(), &info) != 0 || info.st_uid != geteuid()) {
      problem = path + " belongs to another user";
      return {};
    }
    // Ours, but others could swap what is below it: no longer.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
        fchmod(next.get(), info.st_mode & 07755) != 0) {
      problem = path + ": mode " + Octal(info.st_mode) + " cannot be tightened";
      return {};
    }
    folder = std::move(next);
  }
  if (!any) {
    problem = "no folder name";
    return {};
  }
  // Ours: tightened on the folder itself, then checked again.
  if ((info.st_mode & 07777) != 0700 && fchmod(folder.get(), 0700) != 0) {
    problem = path + ": mode " + Octal(info.st_mode) + " cannot be set to 700";
    return {};
  }
  return path;
}

}  // namespace platform
