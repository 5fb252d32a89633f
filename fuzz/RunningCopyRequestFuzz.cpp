// What a second launch's request over the running copy's socket reads as,
// fed as the bytes arrive (one recv at a time).
//
// Input: the bytes a peer sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/system/RunningCopy.h"

namespace {

using platform::ReadRunningCopyRequest;
using platform::RunningCopyRequest;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // As the listener reads: never more than a request's room.
  const std::string_view received = bytes.substr(0, platform::kRunningCopyRequestMax);
  const RunningCopyRequest request = ReadRunningCopyRequest(received);
  const std::size_t end = received.find('\n');
  if (request == RunningCopyRequest::kIncomplete) {
    Check(end == std::string_view::npos && received.size() < platform::kRunningCopyRequestMax);
  }
  if (request == RunningCopyRequest::kShow) {
    std::string_view line = received.substr(0, end);
    Check(line == "show" || line == "show\r");
  }
  // A verdict, once given, holds for every longer reading of the same bytes.
  for (std::size_t cut = 0; cut < received.size(); ++cut) {
    const RunningCopyRequest earlier = ReadRunningCopyRequest(received.substr(0, cut));
    Check(earlier == RunningCopyRequest::kIncomplete || earlier == request);
  }
  return 0;
}
