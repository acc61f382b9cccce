#pragma once
// File names of split tracks from a template: fields of the sheet put into
// the user's pattern, characters that file names cannot hold replaced. A
// "/" (or "\\") in the pattern makes folders; the result always lies inside
// the output folder.
#include <cstdint>
#include <string>

namespace ape {

// What a template's fields stand for, as UTF-8.
struct TrackNameFields {
  int32_t number = 0;     // %n, written with at least two digits
  std::string title;      // %t ("Track NN" when the sheet has none)
  std::string performer;  // %p: the track's, else the disc's
  std::string album;      // %a: the disc's title
  std::string year;       // %y
  std::string genre;      // %g
};

constexpr char kDefaultTrackNameTemplate[] = "%n - %t";

// "" when the template can name tracks, else why not: an unknown field, a
// lone "%", no text at all, or folders that would not lie inside the output
// folder (a separator at the start, which would make the name absolute, or
// at the end, two in a row, a folder named "." or "..").
std::string CheckTrackNameTemplate(const std::string& pattern);

// The file name (without extension) the template gives, with "/" between
// its folders: each folder and the name expanded on their own, then
// characters that are not allowed in file names (control characters,
// / \ : * ? " < > |) replaced by '_' (so a title holding "/" makes no
// folder), surrounding spaces and trailing dots removed, names a system
// reserves (CON, NUL, COM1, ...) prefixed with '_', and each cut at a
// character boundary to leave room for an extension. No part is empty, ".",
// or "..": an empty name becomes "Track NN", an empty folder "_". The
// template must have passed the check.
std::string ExpandTrackName(const std::string& pattern, const TrackNameFields& fields);

// Longest name, in bytes, of each part ExpandTrackName gives (file systems
// take 255).
constexpr size_t kMaxTrackNameBytes = 240;

}  // namespace ape
