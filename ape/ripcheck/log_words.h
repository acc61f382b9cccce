#pragma once
// Small pieces of the log parsers: trimming, prefixes in any case, numbers
// and the 8-digit hexadecimal values the logs state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ape::logwords {

std::string_view Trim(std::string_view text);
// Whether `text` begins with `prefix`, letters compared in any case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Where `word` first appears in `text` in any case, or npos.
size_t FindNoCase(std::string_view text, std::string_view word);
// "Key : value" (any spaces around the colon): the key and the value, trimmed.
bool SplitKeyValue(std::string_view text, std::string_view* key, std::string_view* value);
// Exactly 8 hexadecimal digits.
std::optional<uint32_t> Hex8(std::string_view text);
// The first whitespace-delimited word of `text` as Hex8.
std::optional<uint32_t> FirstHex8(std::string_view text);
// The value inside the first "[XXXXXXXX]" at or after `from`; *end is just past it.
std::optional<uint32_t> BracketedHex8(std::string_view text, size_t from, size_t* end);
// A decimal number, optionally signed, filling `text`; bounded to 32 bits.
std::optional<int32_t> Decimal(std::string_view text);
// "Track N" alone (any spaces): N.
std::optional<int32_t> TrackHeading(std::string_view text);

}  // namespace ape::logwords
