// Telling WebKit's load of a dropped file or link from the page's own
// navigations of the same kind (no gesture, type "other").
#include <gtest/gtest.h>

#include "platform/gtk/runtime/DroppedAddresses.h"

namespace {

using platform::webkit::AddressesOfDrop;
using platform::webkit::DroppedAddresses;

// Checks the two halves of recognising a drop: the dragged data is parsed into addresses, and a
// navigation is then compared with the addresses and time of the last drop. Times are plain
// millisecond values passed in by the caller, so the tests need no waiting. A match uses the drop
// up.
TEST(DroppedAddressesTest, ReadsAUriListOrOneAddressOfText) {
  struct Case {
    const char* data;
    bool uriList;
    std::vector<std::string> addresses;
  };
  // In a list, comment lines and empty lines are skipped, the last line needs no line break, and
  // percent codes stay encoded. Plain text is trimmed and has to be a single line, since text of
  // several lines gives no address.
  const Case cases[] = {
      {"file:///home/desk/scan.png\r\n", true, {"file:///home/desk/scan.png"}},
      {"# from the file manager\r\nfile:///a.png\r\n\r\nfile:///b%20c.png",
       true,
       {"file:///a.png", "file:///b%20c.png"}},
      {"", true, {}},
      {"  http://other.example/page  ", false, {"http://other.example/page"}},
      {"two\nlines", false, {}},
      {"   ", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(AddressesOfDrop(c.data, c.uriList), c.addresses);
  }
}

TEST(DroppedAddressesTest, OnlyTheLoadOfTheLastDropSoonAfterIt) {
  struct Case {
    const char* name;
    std::vector<std::string> dropped;
    const char* navigation;
    std::int64_t afterMs;
    bool isDrop;
  };
  // An address without a path has to match the form with a slash, because that is how the
  // navigation names it. The late row lies one millisecond past the limit.
  const Case cases[] = {
      {"the dropped file", {"file:///tmp/a.txt"}, "file:///tmp/a.txt", 10, true},
      {"a dropped link", {"http://other.example/x"}, "http://other.example/x", 10, true},
      {"a host alone gets its slash", {"http://other.example"}, "http://other.example/", 10, true},
      {"the second of two", {"file:///a", "file:///b"}, "file:///b", 10, true},
      {"the page's own navigation elsewhere",
       {"file:///tmp/a.txt"},
       "http://server/next",
       10,
       false},
      {"too late",
       {"http://other.example/x"},
       "http://other.example/x",
       DroppedAddresses::kLoadWithinMs + 1,
       false},
      {"nothing dropped", {}, "http://server/next", 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DroppedAddresses drops;
    drops.Dropped(c.dropped, 1000);
    // The drop is at 1000, so afterMs is the distance from the drop and not a clock time.
    EXPECT_EQ(drops.IsLoadOfDrop(c.navigation, 1000 + c.afterMs), c.isDrop);
  }
}

// A page that navigates to the same address later is the page's doing.
TEST(DroppedAddressesTest, ADropIsLoadedOnce) {
  DroppedAddresses drops;
  drops.Dropped({"http://server/tolls/list.html"}, 0);
  EXPECT_TRUE(drops.IsLoadOfDrop("http://server/tolls/list.html", 5));
  // At 6 ms the drop is still recent, as the table above accepts 10 ms, so the refusal comes from
  // the match before it.
  EXPECT_FALSE(drops.IsLoadOfDrop("http://server/tolls/list.html", 6));
}

}  // namespace
