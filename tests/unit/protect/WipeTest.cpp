// WipeText, the wipe guard and the decoded-address callback. This executable replaces the global
// allocator so that it can look at a text's storage at the moment it is freed.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "protect/Encode.h"
#include "protect/mnulr.h"

namespace {

// The block being watched and a snapshot of its bytes when it was freed.
const void* g_watched = nullptr;
std::size_t g_watchedSize = 0;
std::array<char, 512> g_snapshot{};
bool g_snapshotTaken = false;

void SnapshotIfWatched(void* p) {
  if (p == nullptr || p != g_watched) return;
  std::memcpy(g_snapshot.data(), p, g_watchedSize);
  g_snapshotTaken = true;
  g_watched = nullptr;
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  SnapshotIfWatched(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  SnapshotIfWatched(p);
  std::free(p);
}

namespace {

TEST(WipeTextTest, OverwritesTheStorageWithZerosBeforeReleasingIt) {
  std::string text(200, 'A');
  text.replace(0, 28, "http://127.0.0.1:17841/tolls");
  text.resize(150);  // the spare capacity still holds old bytes
  g_watched = text.data();
  g_watchedSize = text.capacity();
  g_snapshotTaken = false;

  WipeText(text);

  ASSERT_TRUE(g_snapshotTaken) << "the storage was not released";
  for (std::size_t i = 0; i < g_watchedSize; ++i) {
    ASSERT_EQ(g_snapshot[i], 0) << "byte " << i << " not wiped";
  }
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text.capacity(), std::string().capacity());
}

TEST(WipeTextTest, ShortAndEmptyTexts) {
  std::string shortText = "abc";
  WipeText(shortText);
  EXPECT_TRUE(shortText.empty());

  std::string empty;
  WipeText(empty);
  EXPECT_TRUE(empty.empty());

  std::string withNul("a\0b", 3);
  WipeText(withNul);
  EXPECT_TRUE(withNul.empty());
}

TEST(WipeTextTest, LeavesCopiesAlone) {
  std::string text = "http://127.0.0.1:17841/tolls/with/a/long/path";
  const std::string copy = text;
  WipeText(text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(copy, "http://127.0.0.1:17841/tolls/with/a/long/path");
}

TEST(WipeMemoryTest, EndsWithZeros) {
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  WipeMemory(buffer, sizeof buffer);
  for (char c : buffer) ASSERT_EQ(c, 0);
  WipeMemory(nullptr, 0);
}

// How a scope with a wipe guard is left.
enum class Leave { Normally, ByException };

class WipeOnExitTest : public testing::TestWithParam<Leave> {};

TEST_P(WipeOnExitTest, WipesWhatTheTextHoldsWhenTheScopeEnds) {
  std::string text = "short";
  g_snapshotTaken = false;
  try {
    WipeOnExit wipe(text);
    // Assigned after the guard was made: the guard wipes this storage, not the first.
    text = "http://127.0.0.1:17841/tolls/e2e/child.html?win=c1#0,70,50,3,Detail";
    g_watched = text.data();
    g_watchedSize = text.capacity();
    if (GetParam() == Leave::ByException) throw std::runtime_error("cannot write the file");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(g_snapshotTaken) << "the storage was not released";
  for (std::size_t i = 0; i < g_watchedSize; ++i) ASSERT_EQ(g_snapshot[i], 0) << "byte " << i;
  EXPECT_TRUE(text.empty());
  g_watched = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Ways, WipeOnExitTest, testing::Values(Leave::Normally, Leave::ByException),
                         [](const testing::TestParamInfo<Leave>& info) {
                           return info.param == Leave::Normally ? "Normally" : "ByException";
                         });

TEST(UseThenWipeTest, CallbackSeesTheTextWhichIsEmptyAfterwards) {
  std::string text = "http://127.0.0.1:17841/tolls";
  std::string seen;
  UseThenWipe(text, [&](const std::string& address) { seen = address; });
  EXPECT_EQ(seen, "http://127.0.0.1:17841/tolls");
  EXPECT_TRUE(text.empty());
}

TEST(UseThenWipeTest, WipesWhenTheCallbackThrows) {
  std::string text = "http://127.0.0.1:17841/tolls";
  EXPECT_THROW(UseThenWipe(text, [](const std::string&) { throw std::logic_error("boom"); }),
               std::logic_error);
  EXPECT_TRUE(text.empty());
}

TEST(WithDecodedAddressTest, HandsTheAddressToTheCallbackOnce) {
  const std::string bu = EncodeProtectedText("http://127.0.0.1");
  int calls = 0;
  std::string copy;
  WithDecodedAddress(
      [&](const std::string& address) {
        ++calls;
        copy = address;
      },
      1, bu);
  EXPECT_EQ(calls, 1);
  // The callback's own copy keeps its content after the original is wiped.
  EXPECT_EQ(copy, "http://127.0.0.1" + SelectorEnding(1));
}

TEST(WithDecodedAddressTest, DefaultAddressForOtherSelectors) {
  std::string copy;
  WithDecodedAddress([&](const std::string& address) { copy = address; }, 0, "malformed");
  EXPECT_EQ(copy, DecodeAddress("", 0));
  EXPECT_FALSE(copy.empty());
}

TEST(WithDecodedAddressTest, EmptyAddressStillCallsTheCallback) {
  std::int32_t emptyEnding = 0;
  for (std::int32_t s = 1; s <= 9 && emptyEnding == 0; ++s) {
    if (SelectorEnding(s).empty()) emptyEnding = s;
  }
  if (emptyEnding == 0) GTEST_SKIP() << "this build has no selector with an empty ending";
  bool called = false;
  WithDecodedAddress(
      [&](const std::string& address) {
        called = true;
        EXPECT_EQ(address, "");
      },
      emptyEnding, "0000");
  EXPECT_TRUE(called);
}

TEST(WithDecodedAddressTest, DecodingErrorLeavesBeforeTheCallback) {
  bool called = false;
  try {
    WithDecodedAddress([&](const std::string&) { called = true; }, 2, "0201AB");
    FAIL() << "no error raised";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), kErrDataTooShort);
  }
  EXPECT_FALSE(called);
}

TEST(WithDecodedAddressTest, CallbackFailurePassesThroughAfterTheWipe) {
  // The decoded address is the only block of its size freed during the throw:
  // watch it from inside the callback.
  g_snapshotTaken = false;
  EXPECT_THROW(WithDecodedAddress(
                   [](const std::string& address) {
                     g_watched = address.data();
                     g_watchedSize = address.capacity();
                     throw std::runtime_error("navigation failed");
                   },
                   0, ""),
               std::runtime_error);
  // Short addresses live inside the string object and are never freed on their own.
  if (g_watchedSize > std::string().capacity()) {
    ASSERT_TRUE(g_snapshotTaken);
    for (std::size_t i = 0; i < g_watchedSize; ++i) ASSERT_EQ(g_snapshot[i], 0) << i;
  }
  g_watched = nullptr;
}

TEST(WithDecodedAddressTest, EmptyCallbackDecodesNothing) {
  EXPECT_NO_THROW(WithDecodedAddress(TAddressCallback(), 1, ""));
  EXPECT_NO_THROW(WithDecodedAddress(nullptr, 2, "0204 0102"));
}

}  // namespace
