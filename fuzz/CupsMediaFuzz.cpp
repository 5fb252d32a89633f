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
#include <cstring>
#include <vector>

#include "platform/gtk/runtime/CupsDestinations.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

ssize_t ReadSome(void* context, ipp_uchar_t* buffer, std::size_t bytes) {
  auto* reader = static_cast<Reader*>(context);
  const std::size_t left = reader->size - reader->at;
  const std::size_t count = bytes < left ? bytes : left;
  std::memcpy(buffer, reader->data + reader->at, count);
  reader->at += count;
  return static_cast<ssize_t>(count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A response header of version 2.0, then the input.
  std::vector<std::uint8_t> message = {2, 0, 0, 0, 0, 0, 0, 1};
  message.insert(message.end(), data, data + size);
  Reader reader{message.data(), message.size()};
  ipp_t* answer = ippNew();
  ippReadIO(&reader, ReadSome, 1, nullptr, answer);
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
