// The prints a page may have waiting, as its web process counts them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/browser/PrintsWaiting.h"

using platform::kMostPrintsWaiting;
using platform::kMostWaitingSnapshotBytes;
using platform::PrintsWaiting;

namespace {
constexpr std::size_t kMB = std::size_t{1} << 20;

// A loop of `prints` prints of a page of `bytes`: how many go on.
std::size_t Taken(PrintsWaiting& waiting, int prints, std::size_t bytes) {
  std::size_t taken = 0;
  for (int i = 0; i < prints; ++i) {
    if (const auto serial = waiting.Take()) {
      waiting.Sized(serial, bytes);
      ++taken;
    }
  }
  return taken;
}
}  // namespace

TEST(PrintsWaiting, ALoopGoesOnOnlyAsFarAsTheQueueWouldTakeIt) {
  struct Case {
    const char* what;
    std::size_t pageBytes;
    std::size_t taken;
  };
  const Case cases[] = {
      {"a receipt", 40 << 10, kMostPrintsWaiting},
      {"a report of 1 MB", 1 * kMB, kMostPrintsWaiting},
      {"a page of 5 MB", 5 * kMB, kMostPrintsWaiting},
      {"a page of 28 MB", 28 * kMB, 1},
      {"a page over the snapshot limit", 40 * kMB, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintsWaiting waiting;
    EXPECT_EQ(Taken(waiting, 200, c.pageBytes), c.taken);
    EXPECT_EQ(waiting.Waiting(), c.taken);
  }
}

TEST(PrintsWaiting, EachPrintDoneMakesRoomForOne) {
  PrintsWaiting waiting;
  std::vector<std::uint64_t> serials;
  for (std::size_t i = 0; i < kMostPrintsWaiting; ++i) serials.push_back(waiting.Take());
  EXPECT_EQ(waiting.Take(), 0u);
  waiting.Done(serials.front());
  const std::uint64_t next = waiting.Take();
  EXPECT_NE(next, 0u);
  EXPECT_EQ(waiting.Take(), 0u);
  // A serial not waiting (done twice, or of an earlier web process) makes no room.
  waiting.Done(serials.front());
  waiting.Done(next + 1000);
  EXPECT_EQ(waiting.Take(), 0u);
  // The large page's print ends: the next one goes again.
  PrintsWaiting large;
  const auto first = large.Take();
  large.Sized(first, 28 * kMB);
  EXPECT_EQ(large.Take(), 0u);
  large.Done(first);
  EXPECT_NE(large.Take(), 0u) << "the first print waiting always goes";
  static_assert(5 * kMB * kMostPrintsWaiting <= kMostWaitingSnapshotBytes);
}

TEST(PrintsWaiting, AnEndedProcesssPrintsFreeNoneOfItsSuccessors) {
  PrintsWaiting ended(std::uint64_t{0x1234} << 32 | 1);
  PrintsWaiting replacing(std::uint64_t{0x9876} << 32 | 1);
  std::vector<std::uint64_t> endedSerials;
  for (std::size_t i = 0; i < kMostPrintsWaiting; ++i) {
    endedSerials.push_back(ended.Take());
    ASSERT_NE(replacing.Take(), 0u);
  }
  // The view names back the ended process's prints to the one that replaced it.
  for (std::uint64_t serial : endedSerials) replacing.Done(serial);
  EXPECT_EQ(replacing.Take(), 0u) << "a print of the ended process made room";
}
