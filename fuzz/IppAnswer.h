#pragma once
// A print server's IPP answer made of fuzz input: a response header of
// version 2.0 with the given status, then the input as the attribute part,
// read as ippReadIO reads a message from the server. The caller frees it
// with ippDelete.
#include <cups/ipp.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

inline ipp_t* IppAnswerOf(std::uint16_t status, const std::uint8_t* data, std::size_t size) {
  struct Reader {
    std::vector<std::uint8_t> message;
    std::size_t at = 0;
  };
  Reader reader{{2, 0, static_cast<std::uint8_t>(status >> 8),
                 static_cast<std::uint8_t>(status & 0xff), 0, 0, 0, 1}};
  reader.message.insert(reader.message.end(), data, data + size);
  ipp_t* answer = ippNew();
  ippReadIO(
      &reader,
      [](void* context, ipp_uchar_t* buffer, std::size_t bytes) -> ssize_t {
        auto* in = static_cast<Reader*>(context);
        const std::size_t left = in->message.size() - in->at;
        const std::size_t count = bytes < left ? bytes : left;
        std::memcpy(buffer, in->message.data() + in->at, count);
        in->at += count;
        return static_cast<ssize_t>(count);
      },
      1, nullptr, answer);
  return answer;
}

}  // namespace fuzz
