#include "ape/gain/replaygain_items.h"

#include <charconv>
#include <cmath>

namespace ape {
namespace {

// Fixed-point text independent of the locale.
std::string Fixed(double value, int decimals) {
  // Room for the largest double in full: 309 digits, sign, point, decimals.
  char text[330];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  std::string out(text, end);
  // A value that rounds to zero has no sign.
  if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A finite number at the start of [*at, end) after blanks and an optional
// sign; *at moves past it.
std::optional<double> Number(const char** at, const char* end) {
  const char* p = *at;
  while (p < end && IsBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // The number itself: digits with at most one decimal mark ('.', or ','
  // as some locales write it), no exponent, no "inf" or "nan".
  std::string digits;
  bool point = false, any = false;
  while (p < end && ((*p >= '0' && *p <= '9') || ((*p == '.' || *p == ',') && !point)) && digits.size() < 400) {
    if (*p == '.' || *p == ',') {
      point = true;
      digits += '.';
    } else {
      any = true;
      digits += *p;
    }
    ++p;
  }
  if (!any) return std::nullopt;
  double value = 0;
  const char* first = digits.data();
  const char* last = first + digits.size();
  const auto [stop, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (ec != std::errc() || stop != last || !std::isfinite(value)) return std::nullopt;
  *at = p;
  return negative ? -value : value;
}

const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

}  // namespace

std::string FormatGain(double db) { return Fixed(db, 2) + " dB"; }

std::string FormatPeak(double peak) { return Fixed(peak, 6); }

std::optional<double> ParseGain(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  const std::optional<double> value = Number(&p, end);
  if (!value) return std::nullopt;
  p = SkipBlanks(p, end);
  if (end - p >= 2 && (p[0] == 'd' || p[0] == 'D') && (p[1] == 'b' || p[1] == 'B')) p = SkipBlanks(p + 2, end);
  if (p != end) return std::nullopt;
  return value;
}

std::optional<double> ParsePeak(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  const std::optional<double> value = Number(&p, end);
  if (!value || *value < 0 || SkipBlanks(p, end) != end) return std::nullopt;
  return value;
}

bool IsReplayGainItem(const std::string& name) {
  for (const char* item : kReplayGainItems) {
    const std::string known = item;
    if (known.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
      same = c == known[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace ape
