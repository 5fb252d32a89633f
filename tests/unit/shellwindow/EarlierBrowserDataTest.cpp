// What becomes of the browser data an earlier run left.
#include <gtest/gtest.h>

#include "shellwindow/EarlierBrowserData.h"

namespace {

TEST(EarlierBrowserDataTest, GoesUnlessAnotherCopyUsesItNow) {
  using platform::DataFolderUse;
  const struct {
    DataFolderUse use;
    bool setAside;
  } cases[] = {
      {DataFolderUse::kAlone, true},
      {DataFolderUse::kAnotherCopy, false},
      {DataFolderUse::kUnknown, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.use));
    EXPECT_EQ(SetAsideEarlierBrowserData(c.use), c.setAside);
  }
}

}  // namespace
