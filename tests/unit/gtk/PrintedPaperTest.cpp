// The paper a silent print is laid out on: the system's paper unless the
// settings give a size; landscape as the same paper turned on its side.
#include <gtest/gtest.h>

#include "platform/gtk/runtime/SilentPrint.h"

using namespace platform;
using namespace platform::webkit;

namespace {

constexpr PaperMm kA4{210, 297};

TEST(PrintedPaper, PortraitKeepsThePaperLandscapeTurnsIt) {
  TCoreWebView2PrintSettings settings;
  EXPECT_EQ(PrintedPaper(settings, kA4), kA4);
  settings.Orientation = COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE;
  EXPECT_EQ(PrintedPaper(settings, kA4), (PaperMm{297, 210}));
}

TEST(PrintedPaper, AGivenPageSizeReplacesThatSideOnly) {
  TCoreWebView2PrintSettings settings;
  settings.PageHeight = 1;  // inches
  PaperMm paper = PrintedPaper(settings, kA4);
  EXPECT_DOUBLE_EQ(paper.width, 210);
  EXPECT_DOUBLE_EQ(paper.height, 25.4);
  settings.PageWidth = 8.5;
  settings.PageHeight = 11;
  settings.Orientation = COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE;
  paper = PrintedPaper(settings, kA4);
  EXPECT_DOUBLE_EQ(paper.width, 11 * 25.4);
  EXPECT_DOUBLE_EQ(paper.height, 8.5 * 25.4);
}

}  // namespace
