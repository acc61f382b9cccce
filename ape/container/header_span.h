#pragma once
#include <cstddef>
#include <cstdint>

namespace ape {

// How many bytes from the start of a file its header takes: leading ID3v2
// tag and junk, descriptor and header, seek tables and stored WAV header,
// as the header reader reads them.
enum class HeaderSpan {
  Known,     // *bytes is the header's length
  NeedMore,  // *bytes is how many bytes are needed to tell more
  NotApe,    // these bytes cannot begin an APE file
};

HeaderSpan MeasureHeader(const uint8_t* data, size_t size, uint64_t* bytes);

}  // namespace ape
