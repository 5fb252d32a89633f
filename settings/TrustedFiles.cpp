#include "settings/TrustedFiles.h"

#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string_view>

namespace {

// As the system's own bound on links in one path name (ELOOP).
constexpr int kMostLinks = 40;

EntryFacts FactsOf(const struct stat& info) {
  return {.link = S_ISLNK(info.st_mode),
          .folder = S_ISDIR(info.st_mode),
          .owner = info.st_uid,
          .group = info.st_gid,
          .mode = static_cast<mode_t>(info.st_mode & 07777)};
}

std::string LookedAt(const std::string& path) {
  return path + " cannot be looked at: " + std::strerror(errno);
}

// The names of path between its slashes, "." and ".." kept.
void PrependParts(std::string_view path, std::deque<std::string>& parts) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  parts.insert(parts.begin(), names.begin(), names.end());
}

}  // namespace

gid_t PrivateGroupOf(uid_t user) {
  struct passwd* account = getpwuid(user);
  if (!account || !account->pw_name) return kNoPrivateGroup;
  const std::string name = account->pw_name;
  const gid_t primary = account->pw_gid;
  struct group* group = getgrgid(primary);
  if (!group || !group->gr_name || name != group->gr_name) return kNoPrivateGroup;
  for (char** member = group->gr_mem; member && *member; ++member) {
    if (name != *member) return kNoPrivateGroup;
  }
  return primary;
}

std::string WhyEntryNotTrusted(const std::string& path, const EntryFacts& entry, uid_t user,
                               EntryPlace place, gid_t privateGroup) {
  if (entry.owner != 0 && entry.owner != user)
    return path + " belongs to another user (uid " + std::to_string(entry.owner) + ")";
  if (entry.link) return {};  // a link's own mode means nothing
  const bool everyone = (entry.mode & S_IWOTH) != 0, group = (entry.mode & S_IWGRP) != 0;
  if (!everyone && !group) return {};
  if (!everyone && entry.owner == user && user != 0 && privateGroup != kNoPrivateGroup &&
      entry.group == privateGroup)
    return {};
  if (place == EntryPlace::kOnTheWay && entry.folder && (entry.mode & S_ISVTX) != 0) return {};
  return path + (everyone ? " may be written by everyone" : " may be written by its group");
}

std::string WhyNotTrusted(const std::string& path, int openFile) {
  if (path.empty() || path[0] != '/') return "not an absolute path: " + path;
  const uid_t user = geteuid();
  const gid_t privateGroup = PrivateGroupOf(user);
  std::deque<std::string> todo;
  PrependParts(path, todo);
  // The folder reached so far with every link resolved; "" is "/".
  std::string at;
  struct stat info {};
  if (lstat("/", &info) != 0) return LookedAt("/");
  if (std::string why =
          WhyEntryNotTrusted("/", FactsOf(info), user, EntryPlace::kOnTheWay, privateGroup);
      !why.empty())
    return why;
  int links = 0;
  while (!todo.empty()) {
    const std::string part = std::move(todo.front());
    todo.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      at.erase(std::min(at.size(), at.rfind('/')));  // checked on the way in
      continue;
    }
    const std::string next = at + "/" + part;
    if (lstat(next.c_str(), &info) != 0) return LookedAt(next);
    const EntryFacts facts = FactsOf(info);
    // Passed through for now; the entry the path ends at is checked again below.
    if (std::string why =
            WhyEntryNotTrusted(next, facts, user, EntryPlace::kOnTheWay, privateGroup);
        !why.empty())
      return why;
    if (facts.link) {
      if (++links > kMostLinks) return path + " passes through too many links";
      char target[PATH_MAX];
      const ssize_t length = readlink(next.c_str(), target, sizeof target);
      if (length < 0 || length == static_cast<ssize_t>(sizeof target)) return LookedAt(next);
      const std::string_view leadsTo(target, static_cast<std::size_t>(length));
      PrependParts(leadsTo, todo);
      if (leadsTo.starts_with('/')) at.clear();
      continue;
    }
    if (!todo.empty() && !facts.folder) return next + " is not a folder";
    at = next;
  }
  const std::string last = at.empty() ? "/" : at;
  if (lstat(last.c_str(), &info) != 0) return LookedAt(last);
  if (std::string why =
          WhyEntryNotTrusted(last, FactsOf(info), user, EntryPlace::kLast, privateGroup);
      !why.empty())
    return why;
  struct stat opened {};
  if (openFile >= 0 && (fstat(openFile, &opened) != 0 || opened.st_dev != info.st_dev ||
                        opened.st_ino != info.st_ino))
    return path + " changed while it was looked at";
  return {};
}

std::string WhyFolderNotTrusted(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return WhyNotTrusted(folder);
  struct stat info {};
  std::string nearest = folder;
  while (lstat(nearest.c_str(), &info) != 0 && errno == ENOENT && nearest.size() > 1)
    nearest.erase(std::max<std::size_t>(nearest.rfind('/'), 1));
  if (std::string why = WhyNotTrusted(nearest); !why.empty() || nearest != folder) return why;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return folder + " is not a folder";
  const uid_t user = geteuid();
  const gid_t privateGroup = PrivateGroupOf(user);
  std::error_code ec;
  // Links are not followed into: each is checked as a path of its own.
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string path = it->path().string();
    if (lstat(path.c_str(), &info) != 0) return LookedAt(path);
    const EntryFacts facts = FactsOf(info);
    std::string why = facts.link
                          ? WhyNotTrusted(path)
                          : WhyEntryNotTrusted(path, facts, user, EntryPlace::kLast, privateGroup);
    if (!why.empty()) return why;
  }
  if (ec) return folder + " cannot be read through: " + ec.message();
  return {};
}
