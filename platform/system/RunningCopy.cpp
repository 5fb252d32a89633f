// The second launch's request over a Unix socket of the user's private lock
// folder. Both sides check the peer's user (SO_PEERCRED): the folder's mode
// keeps other users out, and the check holds should it ever not.
#include "platform/system/RunningCopy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/system/InstanceGuard.h"
#include "platform/system/Log.h"

namespace platform {

namespace {

constexpr char kShowWord[] = "show";
constexpr char kShownAnswer[] = "shown\n";
constexpr std::size_t kMaxConnections = 4;  // a request is one line: more wait for nothing
constexpr int kConnectionLimitMs = 1000;    // a peer that says nothing is dropped

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The user of the process at the other end, or -1.
long PeerUid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  return static_cast<long>(credentials.uid);
}

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace

std::string RunningCopySocketPath(const std::string& lockFolder, const std::string& instanceName) {
  char name[40];
  std::snprintf(name, sizeof name, "show-%016llx.sock",
                static_cast<unsigned long long>(InstanceNameHash(instanceName)));
  return lockFolder + "/" + name;
}

RunningCopyRequest ReadRunningCopyRequest(std::string_view received) {
  std::size_t end = received.find('\n');
  if (end == std::string_view::npos) {
    return received.size() >= kRunningCopyRequestMax ? RunningCopyRequest::kUnknown
                                                     : RunningCopyRequest::kIncomplete;
  }
  std::string_view line = received.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line == kShowWord ? RunningCopyRequest::kShow : RunningCopyRequest::kUnknown;
}

bool AskRunningCopyToShow(const std::string& socketPath, int waitMs) {
  auto fail = [](LogLevel level, const std::string& why) {
    LogEvent(level, "running-copy-not-shown", why);
    return false;
  };
  sockaddr_un address{};
  if (!FillAddress(socketPath, address)) return fail(LogLevel::Warning, "socket path too long");
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(LogLevel::Warning, ErrorText(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    // No socket: the running copy is of a version without one, or could not make it.
    return fail(error == ENOENT || error == ECONNREFUSED ? LogLevel::Info : LogLevel::Warning,
                ErrorText(error));
  }
  if (PeerUid(fd) != static_cast<long>(geteuid()))
    return fail(LogLevel::Warning, "the socket is another user's");
  const std::string request = std::string(kShowWord) + "\n";
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size()))
    return fail(LogLevel::Warning, "request not sent: " + ErrorText(errno));

  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (answer.find('\n') == std::string::npos && answer.size() < kRunningCopyRequestMax) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return fail(LogLevel::Warning, "no answer");
    pollfd ready{fd, POLLIN, 0};
    int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return fail(LogLevel::Warning, "no answer");
    char buffer[kRunningCopyRequestMax];
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return fail(LogLevel::Warning, "closed without an answer");
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  if (answer != kShownAnswer) return fail(LogLevel::Warning, "an unknown answer");
  LogEvent(LogLevel::Info, "running-copy-shown");
  return true;
}

RunningCopyListener::RunningCopyListener(std::string socketPath, std::function<void()> onShow)
    : allowedUid(geteuid()), path_(std::move(socketPath)), onShow_(std::move(onShow)) {
  auto fail = [this](const std::string& why) {
    LogEvent(LogLevel::Warning, "second-launch-socket", "not listening: " + why);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  };
  sockaddr_un address{};
  if (!FillAddress(path_, address)) {
    fail("socket path too long");
    return;
  }
  // The caller holds the single-copy lock: a socket left here is a dead copy's.
  struct stat info {};
  if (lstat(path_.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      fail("something else is in the socket's place");
      return;
    }
    unlink(path_.c_str());
  }
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) {
    fail(ErrorText(errno));
    return;
  }
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    fail(ErrorText(errno));
    return;
  }
  chmod(path_.c_str(), 0600);
  if (listen(fd_, static_cast<int>(kMaxConnections)) != 0) {
    int error = errno;
    unlink(path_.c_str());
    fail(ErrorText(error));
    return;
  }
  watch_ = Backend().WatchReadable(fd_, [this] { return Accept(); });
}

RunningCopyListener::~RunningCopyListener() {
  while (!connections_.empty()) Drop(connections_.begin()->first);
  if (fd_ < 0) return;
  Backend().StopWatch(watch_);
  close(fd_);
  unlink(path_.c_str());
}

bool RunningCopyListener::Accept() {
  while (true) {
    int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return true;  // nothing more now (EAGAIN), or a passing shortage
    }
    long uid = PeerUid(fd);
    if (uid != static_cast<long>(allowedUid)) {
      LogEvent(LogLevel::Warning, "second-launch-refused", "a peer of user " + std::to_string(uid));
      close(fd);
      continue;
    }
    if (connections_.size() >= kMaxConnections) {
      close(fd);
      continue;
    }
    Connection& connection = connections_[fd];
    connection.fd = fd;
    connection.watch = Backend().WatchReadable(fd, [this, fd] { return Read(fd); });
    connection.timer = Backend().StartTimer(kConnectionLimitMs, [this, fd] {
      if (auto it = connections_.find(fd); it != connections_.end()) it->second.timer = 0;
      Drop(fd);
    });
  }
}

bool RunningCopyListener::Read(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return false;
  Connection& connection = it->second;
  char buffer[kRunningCopyRequestMax];
  ssize_t got = recv(fd, buffer, kRunningCopyRequestMax - connection.received.size(), 0);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) {
    connection.watch = 0;  // ends with this call
    Drop(fd);
    return false;
  }
  connection.received.append(buffer, static_cast<std::size_t>(got));
  RunningCopyRequest request = ReadRunningCopyRequest(connection.received);
  if (request == RunningCopyRequest::kIncomplete) return true;
  if (request == RunningCopyRequest::kShow) {
    // Shown before the answer, so that the asking copy's message comes above.
    onShow_();
    send(fd, kShownAnswer, sizeof kShownAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  } else {
    LogEvent(LogLevel::Warning, "second-launch-refused", "an unknown request");
  }
  connection.watch = 0;
  Drop(fd);
  return false;
}

void RunningCopyListener::Drop(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  if (it->second.watch) Backend().StopWatch(it->second.watch);
  if (it->second.timer) Backend().StopTimer(it->second.timer);
  connections_.erase(it);
  close(fd);
}

}  // namespace platform
