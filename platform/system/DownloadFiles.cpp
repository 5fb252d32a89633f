/*
 * Finds the user's download folder, makes it if needed and gives each finished download a free
 * name in it. UserDownloadFolder gathers the environment and the settings file, and
 * DownloadFolderFrom chooses from them without touching the disk. A download then goes through
 * PrepareDownloadFolder, CreatePartFile and, once its content is complete, PlaceWithoutReplacing.
 * The part file sits in the target folder because neither a rename nor a link can cross file
 * systems.
 */
#include "platform/system/DownloadFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace platform {

namespace {

// So many names taken ("name (2)" to "name (999)") means something else is
// wrong: the download fails rather than trying for ever.
constexpr int kMostNumbers = 999;
// user-dirs.dirs is a few lines; a bigger file is not one.
constexpr std::streamsize kMostUserDirsBytes = 64 * 1024;

// "/data//" becomes "/data", while "/" keeps its one slash and an empty path stays empty.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A HOME that is unset or relative is passed over for the password entry of the effective user.
// Empty when neither gives an absolute path.
std::string UserHome() {
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
    return WithoutTrailingSlashes(env);
  }
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when there is no such user, so found must be tested too. The entry's
  // strings lie in buffer, hence the copy before returning.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return WithoutTrailingSlashes(found->pw_dir);
  }
  return {};
}

// The value of `XDG_DOWNLOAD_DIR="..."` in user-dirs.dirs, with $HOME put
// in; empty when the text has none that is usable.
std::string UserDirsDownload(std::string_view text, const std::string& home) {
  // The last usable line wins; an unusable one after it does not clear what was found.
  std::string found;
  constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR";
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The line is taken off the text before any continue below, or the loop would never end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    // Refuses longer names that merely begin with the key, such as XDG_DOWNLOAD_DIRS.
    if (line.empty() || line.front() != '=') continue;
    line.remove_prefix(1);
    // The search starts after the opening quote. For "$HOME/Files" in quotes the closing one is at
    // 12, so the value is the 11 characters between.
    const std::size_t close = line.size() > 1 ? line.find('"', 1) : std::string_view::npos;
    if (line.empty() || line.front() != '"' || close == std::string_view::npos) continue;
    std::string_view value = line.substr(1, close - 1);
    // $HOME counts only as a whole first part: "$HOMES/x" is not expanded and, being no absolute
    // path, is skipped.
    if (value.substr(0, 5) == "$HOME" && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      found = home + std::string(value.substr(5));
    } else if (!value.empty() && value.front() == '/') {
      found = std::string(value);
    }
  }
  return found;
}

}  // namespace

std::string NumberedFileName(std::string_view name, int n) {
  // Only the last dot counts, so "a.tar.gz" with 2 gives "a.tar (2).gz".
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  return std::string(name.substr(0, dot)) + " (" + std::to_string(n) + ")" +
         std::string(name.substr(dot));
}

std::string DownloadFolderFrom(const char* xdgDownloadDir, std::string_view userDirsText,
                               const std::string& home) {
  // Refuses relative paths, the root and the home itself. Both sides lose their trailing slashes
  // first, so "/home/u/" still matches a home of "/home/u".
  const auto usable = [&home](const std::string& folder) {
    const std::string bare = WithoutTrailingSlashes(folder);
    return !bare.empty() && bare.front() == '/' && bare != "/" &&
           bare != WithoutTrailingSlashes(home);
  };
  if (xdgDownloadDir != nullptr && usable(xdgDownloadDir)) {
    return WithoutTrailingSlashes(xdgDownloadDir);
  }
  if (std::string fromFile = UserDirsDownload(userDirsText, home); usable(fromFile)) {
    return WithoutTrailingSlashes(fromFile);
  }
  if (home.empty()) return {};
  // A home of "/" is dropped here, giving "/Downloads" rather than "//Downloads".
  return (home == "/" ? "" : home) + "/Downloads";
}

std::string UserDownloadFolder() {
  const std::string home = UserHome();
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else if (!home.empty()) {
    config = home + "/.config";
  }
  std::string text;
  if (!config.empty()) {
    std::ifstream file(config + "/user-dirs.dirs", std::ios::binary);
    text.resize(static_cast<std::size_t>(kMostUserDirsBytes));
    file.read(text.data(), kMostUserDirsBytes);
    // Cuts the text to what was read. A file that cannot be opened reads nothing, so the choice
    // falls to the environment or the default.
    text.resize(static_cast<std::size_t>(file.gcount()));
  }
  return DownloadFolderFrom(std::getenv("XDG_DOWNLOAD_DIR"), text, home);
}

bool PrepareDownloadFolder(const std::string& folder, std::string& problem) {
  if (folder.empty() || folder.front() != '/') {
    problem = "no download folder";
    return false;
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    problem = "not a folder";
    return false;
  }
  // Each missing folder from the top down, private to the user.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    // For "/a/b" the parts are "/a" and then, when no slash is left, the whole path.
    const std::string part = folder.substr(0, slash);
    // A part that exists is accepted, as another process may have just made it. It could also be a
    // plain file, so the whole path is checked again after the loop.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      problem = std::string("cannot be made: ") + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    problem = "not a folder";
    return false;
  }
  return true;
}

std::string CreatePartFile(const std::string& folder, std::string_view name) {
  // The part file's name stays within a file name's 255 bytes whatever the
  // name's length; it is only ever seen while the download runs.
  constexpr std::size_t kMostNameBytes = 200;
  // mkostemp needs the six X at the very end and writes the chosen letters over them, so path
  // holds the real name afterwards.
  std::string path = folder + "/." + std::string(name.substr(0, kMostNameBytes)) + ".part-XXXXXX";
  const int fd = mkostemp(path.data(), O_CLOEXEC);  // O_EXCL: a link there is never followed
  if (fd < 0) return {};
  close(fd);
  return path;
}

std::string PlaceWithoutReplacing(const std::string& partPath, const std::string& folder,
                                  std::string_view name) {
  bool linkInstead = false;
  for (int n = 1; n <= kMostNumbers; ++n) {
    std::string placed = n == 1 ? std::string(name) : NumberedFileName(name, n);
    const std::string target = folder + "/" + placed;
    if (!linkInstead) {
      if (renameat2(AT_FDCWD, partPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return placed;
      }
      // The name is taken, so the next number is tried: "a.txt", then "a (2).txt".
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return {};
      // The same number is then tried with a link, and the numbers after it go straight to
      // linking.
      linkInstead = true;  // a file system without it: a link is made only where no file is
    }
    if (link(partPath.c_str(), target.c_str()) == 0) {
      // Until this call the file has both names, so its content is never without one.
      unlink(partPath.c_str());
      return placed;
    }
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

}  // namespace platform
