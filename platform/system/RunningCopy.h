#pragma once
// A second launch's word to the copy that runs: a Unix socket in the private
// folder of the single-copy locks (InstanceGuard.h), so that only this user's
// processes can reach it. The second copy connects, sends "show" and waits a
// moment for "shown"; the running copy answers from its event loop, never
// blocking it, and only a peer of its own user is heard.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/toolkit/WindowSystem.h"

namespace platform {

// The socket of the copy with this instance name in the lock folder. Short
// (a hash of the name), as a socket's path is limited to about 100 bytes.
std::string RunningCopySocketPath(const std::string& lockFolder, const std::string& instanceName);

// What the bytes received so far ask for: kIncomplete until a line end has
// come (or more bytes than any request has), then kShow for "show" and
// kUnknown for anything else.
enum class RunningCopyRequest { kIncomplete, kShow, kUnknown };
RunningCopyRequest ReadRunningCopyRequest(std::string_view received);
constexpr std::size_t kRunningCopyRequestMax = 16;  // bytes, line end included

// The second copy's side: asks the copy that listens at socketPath to show
// itself and waits up to waitMs for its answer, so that the caller's own
// message then comes above the window brought up. Answers whether the copy
// said it did; the support log says why not.
bool AskRunningCopyToShow(const std::string& socketPath, int waitMs = 2000);

// The running copy's side: listens at socketPath from the event loop and
// calls onShow for each request of a peer of this user, before it answers
// (onShow brings the window up at once, not at a later turn). Nothing listens when
// the socket cannot be made (the support log says why).
class RunningCopyListener {
 public:
  RunningCopyListener(std::string socketPath, std::function<void()> onShow);
  ~RunningCopyListener();  // stops listening and removes the socket
  RunningCopyListener(const RunningCopyListener&) = delete;
  RunningCopyListener& operator=(const RunningCopyListener&) = delete;

  bool Listening() const { return fd_ >= 0; }
  // Only a peer of this user may ask; the folder keeps others out already.
  uid_t allowedUid;

 private:
  struct Connection {
    int fd = -1;
    WatchId watch = 0;
    TimerId timer = 0;
    std::string received;
  };
  bool Accept();
  bool Read(int fd);
  void Drop(int fd);

  std::string path_;
  std::function<void()> onShow_;
  int fd_ = -1;
  WatchId watch_ = 0;
  std::map<int, Connection> connections_;  // by descriptor
};

}  // namespace platform
