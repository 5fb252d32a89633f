// A print destination's answer about its paper, as a print server (any one
// the user's CUPS settings name) sends it: the IPP attributes read by
// PaperOfMediaAnswer.
//
// Input: the attribute part of an IPP message (after the 8-byte header), as
// ippReadIO reads it; media-col-default and media-default are taken from it.
//
// Checked: the paper is {0, 0} or has two positive sides no longer than the
// largest an IPP integer can give, and UsablePaper keeps to its range.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzCheck.h"
#include "fuzz/IppAnswer.h"
#include "platform/gtk/runtime/CupsDestinations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ipp_t* answer = fuzz::IppAnswerOf(0, data, size);
  const platform::PaperMm paper = platform::webkit::PaperOfMediaAnswer(
      ippFindAttribute(answer, "media-col-default", IPP_TAG_ZERO),
      ippFindAttribute(answer, "media-default", IPP_TAG_ZERO));
  const double largest = INT_MAX / 100.0;
  const bool none = paper.width == 0 && paper.height == 0;
  Check(none ||
        (paper.width > 0 && paper.height > 0 && paper.width <= largest && paper.height <= largest));
  if (platform::UsablePaper(paper)) {
    Check(paper.width >= platform::kSmallestPaperSideMm &&
          paper.width <= platform::kLargestPaperSideMm);
    Check(paper.height >= platform::kSmallestPaperSideMm &&
          paper.height <= platform::kLargestPaperSideMm);
  }
  ippDelete(answer);
  return 0;
}
