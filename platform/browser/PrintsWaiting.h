#pragma once
// The prints one page has waiting, counted where the page asks (its web
// process), so that a print the queue would refuse costs the page no snapshot:
// taking the snapshot of a large page is the slow part of a print, and every
// snapshot sent is held by the user-interface process until its job ends. A
// print may go on while the page has fewer than kMostPrintsWaiting waiting and
// their snapshots, with one more the size of the page's last, stay within
// kMostWaitingSnapshotBytes (the first always goes: a snapshot is never over
// its own limit, see PrintSnapshot.h). Each print that goes gets a serial; the
// user-interface process names it back once it is done with it (printed,
// failed, refused or dropped). Serials it names that are not waiting (those of
// a web process before this one, see firstSerial) change nothing. Header only: the web process
// extension holds one per page.
#include <cstddef>
#include <cstdint>
#include <map>

namespace platform {

// As many as the print queue holds (kMaxQueuedPrintJobs): a page printing in
// a loop never has more made than the queue could take.
inline constexpr std::size_t kMostPrintsWaiting = 8;
// A report of 1 MB or 5 MB printed eight times over still fits; a page of
// 28 MB has one print waiting at a time.
inline constexpr std::size_t kMostWaitingSnapshotBytes = std::size_t{48} << 20;

class PrintsWaiting {
 public:
  // firstSerial: where this process's serials start. A web process that
  // replaces an ended one keeps the view's page number, and the view still
  // names back the prints of the ended one: start each process's serials
  // somewhere of its own (a random high half), so that those never match.
  explicit PrintsWaiting(std::uint64_t firstSerial = 1)
      : nextSerial_(firstSerial ? firstSerial : 1) {}
  // A print asks: its serial (never 0) when it may go on, 0 when it is refused.
  std::uint64_t Take() {
    if (waiting_.size() >= kMostPrintsWaiting) return 0;
    if (!waiting_.empty() && WaitingBytes() + lastBytes_ > kMostWaitingSnapshotBytes) return 0;
    const std::uint64_t serial = nextSerial_++;
    waiting_.emplace(serial, 0);
    return serial;
  }
  // The snapshot of the print of serial came to bytes.
  void Sized(std::uint64_t serial, std::size_t bytes) {
    auto it = waiting_.find(serial);
    if (it == waiting_.end()) return;
    it->second = bytes;
    lastBytes_ = bytes;
  }
  // The user-interface process is done with the print of serial.
  void Done(std::uint64_t serial) { waiting_.erase(serial); }
  std::size_t Waiting() const { return waiting_.size(); }

 private:
  std::size_t WaitingBytes() const {
    std::size_t bytes = 0;
    for (const auto& [serial, size] : waiting_) bytes += size;
    return bytes;
  }

  std::map<std::uint64_t, std::size_t> waiting_;  // serial -> its snapshot's bytes
  std::size_t lastBytes_ = 0;
  std::uint64_t nextSerial_;
};

}  // namespace platform
