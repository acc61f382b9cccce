// Windows-1252 as the ANSI code page on systems that have none.
#include <cstdint>

#include "ape/container/code_page.h"

namespace ape {
namespace {
// 0x80-0x9F differ from Latin-1. The five bytes Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control character of
// the same value, as the Windows converter does.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};
}  // namespace

size_t AnsiCodePageToWide(const char* text, WideChar* out, size_t capacity) {
  size_t written = 0;
  for (const char* p = text; *p != '\0' && written < capacity; ++p) {
    const auto byte = static_cast<uint8_t>(*p);
    out[written++] = (byte >= 0x80 && byte < 0xA0) ? kHighControls[byte - 0x80] : char16_t{byte};
  }
  return written;
}

}  // namespace ape
