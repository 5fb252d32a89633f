#pragma once
// What the shell reads or loads from its program folder (the settings, the
// runtime module, the web-process extensions, the served assets) is taken
// only when no one but root and the running user could have put it there, as
// sshd checks the files it trusts (StrictModes):
//
// - the entry and every folder on the way to it from "/" belong to root or to
//   the running user;
// - none of them may be written by its group or by everyone; a folder on the
//   way that others may write is fine when it is sticky (as /tmp): they may
//   not rename or remove what is not theirs, and what follows is checked;
// - a link is followed when it belongs to root or the user, and whatever it
//   leads to passes the same rule from "/" (the installed package's settings
//   are a link into /etc, which root owns).
//
// Each answer is a reason ("" when the rule holds) that names the first entry
// that fails, for the support log.
#include <sys/types.h>

#include <string>

// One entry of a path as lstat sees it (the link itself, not its target).
struct EntryFacts {
  bool link = false;
  bool folder = false;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;  // permission bits, the sticky bit included
};

// Where an entry stands on its path: a folder passed through, or the entry
// that is read or loaded (a folder too, when everything in it is).
enum class EntryPlace { kOnTheWay, kLast };

// No private group (see PrivateGroupOf).
inline constexpr gid_t kNoPrivateGroup = static_cast<gid_t>(-1);

// The rule for one entry, named path in the reason, seen by user. An entry of
// the user's that only its group may write passes when that group is the
// user's private one (privateGroup): with a user-private group scheme (umask
// 002) the user's checkouts and builds are group-writable, by the user alone.
std::string WhyEntryNotTrusted(const std::string& path, const EntryFacts& entry, uid_t user,
                               EntryPlace place, gid_t privateGroup = kNoPrivateGroup);

// The user's private group, as Debian's sshd takes it: the user's primary
// group, of the user's own name, with no other member; else kNoPrivateGroup.
gid_t PrivateGroupOf(uid_t user);

// The rule for path (absolute) and every entry on the way to it, seen by this
// process's user. With openFile (a descriptor, >= 0) the path must also lead
// to that very file: what was opened is what was checked.
std::string WhyNotTrusted(const std::string& path, int openFile = -1);

// The rule for a folder and everything below it (what is served or loaded
// from it). A missing folder passes when no one else could make it: the
// nearest folder above it that exists passes as the last entry.
std::string WhyFolderNotTrusted(const std::string& folder);
