/*
 * Turns a name template and a track's texts into a relative path. CheckTrackNameTemplate refuses
 * bad templates up front, and ExpandTrackName reports no errors, so the check belongs first. Both
 * split the template with Parts before any field is filled in, so only the template can make
 * folders: a slash inside a title is replaced by '_' in ExpandPart.
 */
#include "ape/split/track_name.h"

#include <cstdio>
#include <vector>

namespace ape {
namespace {

// Bytes from 0x80 up pass, which keeps UTF-8 letters intact.
bool IsForbidden(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return true;
    default: return false;
  }
}

std::string Upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// Device names Windows reserves in every folder, with any extension.
bool IsReservedName(const std::string& name) {
  // The stem ends at the first dot, so "nul.tar.gz" is caught as NUL; "COM1" is reserved, "COM10"
  // is not.
  const std::string stem = Upper(name.substr(0, name.find('.')));
  for (const char* reserved : {"CON", "PRN", "AUX", "NUL"}) {
    if (stem == reserved) return true;
  }
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
}

// Cuts UTF-8 text to at most `bytes`, not inside a character.
void CutUtf8(std::string* text, size_t bytes) {
  if (text->size() <= bytes) return;
  // This is the first byte to drop. While it is a continuation byte the cut would fall inside a
  // character, so it moves back: "abcé" (5 bytes) cut to 4 becomes "abc".
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) --end;
  text->resize(end);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The template's folders and name, split at the separators.
std::vector<std::string> Parts(const std::string& pattern) {
  // Starting with one part keeps back() valid. A leading, trailing or doubled separator leaves an
  // empty part, which the template check refuses.
  std::vector<std::string> parts(1);
  for (char c : pattern) {
    if (IsSeparator(c)) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// One folder or the name: fields expanded, then made a name files can have.
std::string ExpandPart(const std::string& pattern, const TrackNameFields& fields, const std::string& number,
                       const std::string& fallback) {
  std::string name;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      name += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'n': name += number; break;
      case 't': name += fields.title.empty() ? std::string("Track ") + number : fields.title; break;
      case 'p': name += fields.performer; break;
      case 'a': name += fields.album; break;
      case 'y': name += fields.year; break;
      case 'g': name += fields.genre; break;
      // Reached for "%%", and for an unknown letter, which is dropped.
      default: name += '%'; break;
    }
  }
  for (char& c : name) {
    if (IsForbidden(static_cast<unsigned char>(c))) c = '_';
  }
  // Cut before trimming, since the cut can leave a space or dot at the end.
  CutUtf8(&name, kMaxTrackNameBytes);
  // Spaces around a name and dots at its end do not survive on Windows.
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  const size_t first = name.find_first_not_of(' ');
  name.erase(0, first == std::string::npos ? name.size() : first);
  // A title of only dots and spaces, such as "..", is empty by now and takes the fallback.
  if (name.empty()) name = fallback;
  if (IsReservedName(name)) name = "_" + name;
  return name;
}

}  // namespace

std::string CheckTrackNameTemplate(const std::string& pattern) {
  if (pattern.empty()) return "the name template is empty";
  for (const std::string& part : Parts(pattern)) {
    if (part.empty() || part == "." || part == "..") {
      return "the name template '" + pattern +
             "' would leave the output folder (folders are made by '/' between names; none may be empty, "
             "'.' or '..')";
    }
  }
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '%') continue;
    if (i + 1 == pattern.size()) return "the name template '" + pattern + "' ends in a lone '%'";
    // Stepping over the field's letter makes "%%n" a percent sign and a plain n, not a number
    // field.
    const char field = pattern[++i];
    if (std::string("ntpayg%").find(field) == std::string::npos) {
      return std::string("the name template has an unknown field '%") + field +
             "' (%n number, %t title, %p performer, %a album, %y year, %g genre, %% a percent sign)";
    }
  }
  return "";
}

std::string ExpandTrackName(const std::string& pattern, const TrackNameFields& fields) {
  char number[16];
  // At least two digits: 7 gives "07", 100 stays "100".
  std::snprintf(number, sizeof number, "%02d", fields.number);
  const std::vector<std::string> parts = Parts(pattern);
  std::string path;
  // Folders are joined with '/' even where the template has a backslash.
  for (size_t i = 0; i + 1 < parts.size(); ++i) path += ExpandPart(parts[i], fields, number, "_") + "/";
  return path + ExpandPart(parts.back(), fields, number, std::string("Track ") + number);
}

}  // namespace ape
