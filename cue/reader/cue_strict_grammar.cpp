// The strict grammar's words, line by line, and the order of its lines.
#include "cue/reader/cue_strict_grammar.h"

#include <cstdio>

namespace cue {
namespace {

// Reads each line into tokens, matches them against fixed patterns, then checks the order of the
// line kinds over the whole sheet. ReadStrictSheet cuts the bytes at line feeds and passes each
// piece to ReadStrictLine, which runs Tokens and compares the result through Match. A line's
// reading depends on its own text alone; its place in the sheet counts only once all lines are
// read. StrictLineText goes the other way, from a read line back to text.
enum Word { kEnd, kNumber, kText, kColon, kPerformerWord, kFileWord, kTrackWord, kIndexWord, kAudioWord, kTitleWord,
            kIsrcWord, kCatalogWord };

struct Token {
  Word word = kEnd;
  std::string text;  // a text's characters, a number's digits
};

bool Letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The comparison is exact, so "Track" and "TRACK1" are plain kText.
Word Keyword(const std::string& run) {
  static const struct {
    const char* text;
    Word word;
  } kKeywords[] = {{"PERFORMER", kPerformerWord}, {"FILE", kFileWord},   {"TRACK", kTrackWord},
                   {"INDEX", kIndexWord},         {"AUDIO", kAudioWord}, {"TITLE", kTitleWord},
                   {"CATALOG", kCatalogWord},     {"ISRC", kIsrcWord}};
  for (const auto& k : kKeywords) {
    if (run == k.text) return k.word;
  }
  return kText;
}

// Sets *dropped but never clears it, so the caller's flag must start false. "INDEX 01 00:10:00"
// gives seven tokens: the keyword, two numbers, then colon, number, colon, number.
std::vector<Token> Tokens(std::string_view line, bool* dropped) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (Letter(c) || Digit(c)) {
      size_t end = i;
      bool letters = false;
      while (end < line.size() && (Letter(static_cast<unsigned char>(line[end])) || Digit(static_cast<unsigned char>(line[end])))) {
        letters = letters || Letter(static_cast<unsigned char>(line[end]));
        ++end;
      }
      std::string run(line.substr(i, end - i));
      // One letter makes the whole run a text: "01A" is kText, "01" a kNumber. A braced list is
      // evaluated left to right, so Keyword sees the run before it is moved away.
      tokens.push_back({letters ? Keyword(run) : kNumber, std::move(run)});
      i = end;
      continue;
    }
    if (c == '"') {
      const size_t close = line.find('"', i + 1);
      if (close != std::string_view::npos) {
        // Quoted characters are never looked up as keywords or numbers: "TRACK" or "1999" in
        // quotes stays kText, as does an empty pair of quotes.
        tokens.push_back({kText, std::string(line.substr(i + 1, close - i - 1))});
        i = close + 1;
        continue;
      }
      // A quote left open is dropped, and what follows it read as words.
    } else if (c == ':') {
      tokens.push_back({kColon, ""});
      ++i;
      continue;
    }
    // Blanks of every kind (a no-break space, a CR the line end left) are
    // no loss.
    const bool noBreak = c == 0xA0 || (c == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0xA0);
    if (noBreak && c == 0xC2) ++i;
    if (c != ' ' && c != '\t' && c != '\r' && !noBreak) *dropped = true;
    ++i;
  }
  return tokens;
}

// Returning at the first step past INT32_MAX keeps the 64-bit sum from overflowing, however many
// digits come: 9999999999 gives 2147483647.
int32_t Value(const std::string& digits) {
  int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

bool Match(const std::vector<Token>& tokens, std::initializer_list<Word> words) {
  // Besides refusing extra words, as in "TRACK 01 AUDIO X", this keeps the index below within the
  // tokens.
  if (tokens.size() != words.size()) return false;
  size_t i = 0;
  for (Word w : words) {
    if (tokens[i++].word != w) return false;
  }
  return true;
}

// kWords is in this list and in TrackLine, so remarks may stand in both places. kBlank is in
// neither, which confines blank lines to the end.
bool DiscLine(StrictLine::Kind kind) {
  return kind == StrictLine::kPerformer || kind == StrictLine::kTitle || kind == StrictLine::kFile ||
         kind == StrictLine::kCatalog || kind == StrictLine::kWords;
}

bool TrackLine(StrictLine::Kind kind) {
  return kind == StrictLine::kPerformer || kind == StrictLine::kTitle || kind == StrictLine::kIndex ||
         kind == StrictLine::kIsrc || kind == StrictLine::kWords;
}

}  // namespace

StrictLine ReadStrictLine(std::string_view text) {
  StrictLine line;
  const std::vector<Token> t = Tokens(text, &line.dropped);
  if (t.empty()) {
    line.kind = StrictLine::kBlank;
  } else if (t[0].word == kText) {
    line.kind = StrictLine::kWords;
    // One number, colon or keyword spoils a remark: "REM GENRE Rock" stays kWords, but "REM DATE
    // 1999" becomes kInvalid.
    for (const Token& token : t) {
      if (token.word != kText) line.kind = StrictLine::kInvalid;
    }
  } else if (Match(t, {kPerformerWord, kText}) || Match(t, {kTitleWord, kText}) || Match(t, {kIsrcWord, kText})) {
    line.kind = t[0].word == kPerformerWord ? StrictLine::kPerformer
                : t[0].word == kTitleWord   ? StrictLine::kTitle
                                            : StrictLine::kIsrc;
    line.text = t[1].text;
  } else if (Match(t, {kFileWord, kText, kText})) {
    // The name needs quotes if it has a dot: a bare a.wav splits into two texts, one more than the
    // pattern allows.
    line.kind = StrictLine::kFile;
    line.text = t[1].text;
    line.type = t[2].text;
  } else if (Match(t, {kCatalogWord, kNumber}) || Match(t, {kTrackWord, kNumber, kAudioWord})) {
    line.kind = t[0].word == kCatalogWord ? StrictLine::kCatalog : StrictLine::kTrack;
    line.digits = t[1].text;
    line.number = Value(t[1].text);
  } else if (Match(t, {kIndexWord, kNumber, kNumber, kColon, kNumber, kColon, kNumber})) {
    line.kind = StrictLine::kIndex;
    line.digits = t[1].text;
    line.number = Value(t[1].text);
    line.position = CuePosition{Value(t[2].text), Value(t[4].text), Value(t[6].text)};
  } else {
    line.kind = StrictLine::kInvalid;
  }
  return line;
}

StrictReading ReadStrictSheet(std::string_view bytes) {
  StrictReading reading;
  std::vector<StrictLine> lines;
  size_t at = 0;
  for (;;) {
    const size_t end = bytes.find('\n', at);
    // A sheet ending in a line feed leaves an empty tail, which reads as kBlank and is not added
    // to the lines.
    if (end == std::string_view::npos) {
      // After the last line feed nothing but dropped characters may follow:
      // every line needs its line end.
      if (ReadStrictLine(bytes.substr(at)).kind != StrictLine::kBlank) return reading;
      break;
    }
    std::string_view line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(ReadStrictLine(line));
    at = end + 1;
  }
  // Disc lines, then tracks of at least one line each, then blank lines.
  size_t i = 0;
  const size_t n = lines.size();
  // An empty sheet has no lines and is refused here. Each early return leaves accepted false and
  // reading.lines empty.
  if (i == n || !DiscLine(lines[i].kind)) return reading;
  while (i < n && DiscLine(lines[i].kind)) ++i;
  if (i == n || lines[i].kind != StrictLine::kTrack) return reading;
  while (i < n && lines[i].kind == StrictLine::kTrack) {
    ++i;
    // Two TRACK lines in a row, or a TRACK as the last line, refuse the sheet.
    if (i == n || !TrackLine(lines[i].kind)) return reading;
    while (i < n && TrackLine(lines[i].kind)) ++i;
  }
  while (i < n && lines[i].kind == StrictLine::kBlank) ++i;
  // A line left over stopped the walk early, such as a FILE after the first track or a track after
  // a blank line.
  if (i != n) return reading;
  reading.accepted = true;
  reading.lines = std::move(lines);
  return reading;
}

std::string StrictLineText(const StrictLine& line) {
  char position[48];
  std::snprintf(position, sizeof position, "%02d:%02d:%02d", static_cast<int>(line.position.minutes),
                static_cast<int>(line.position.seconds), static_cast<int>(line.position.frames));
  // Numbers are written from digits, so "01" keeps its zero. Kinds without a case here, such as
  // kWords, give an empty string.
  switch (line.kind) {
    case StrictLine::kPerformer: return "PERFORMER \"" + line.text + "\"";
    case StrictLine::kTitle: return "TITLE \"" + line.text + "\"";
    case StrictLine::kFile: return "FILE \"" + line.text + "\" " + line.type;
    case StrictLine::kCatalog: return "CATALOG " + line.digits;
    case StrictLine::kTrack: return "TRACK " + line.digits + " AUDIO";
    case StrictLine::kIndex: return "INDEX " + line.digits + " " + position;
    case StrictLine::kIsrc: return "ISRC " + line.text;
    default: return "";
  }
}

}  // namespace cue
