/*
 * Turns the bytes of a cue sheet into tokens, parses them by a strict grammar into a Sheet, and
 * works out which audio blocks a chosen track covers. Load runs Scan and then Parser, which fills
 * the Sheet as it reads, so a refused sheet still carries what was read before the error and
 * `accepted` tells the two apart. Open takes that Sheet with a track parameter and a sample rate.
 * DurationFrames and DeliveredBlocks then work on Open's result together with the real length of
 * the audio.
 */
#include "tests/cue/strict_sheet_model.h"

#include <algorithm>
#include <cstdlib>

namespace strict_model {
namespace {

bool IsAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// atoi as the first reader's runtime does it: a value past the 32-bit
// range stays at its largest value.
int32_t AtoI(const std::string& digits) {
  int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Checked after each digit, so the value is at most INT32_MAX before the next multiplication
    // and cannot overflow 64 bits.
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

std::string Cut64(const std::string& text) { return text.size() > 64 ? text.substr(0, 64) : text; }

// Matched in full and by case: `title` stays an ordinary word, so a line starting with it is read
// by Words and sets nothing.
const struct {
  const char* word;
  int code;
} kKeywords[] = {{"PERFORMER", kPerformer}, {"FILE", kFile},   {"TRACK", kTrack}, {"INDEX", kIndex},
                 {"AUDIO", kAudio},         {"TITLE", kTitle}, {"CATALOG", kCatalog}, {"ISRC", kIsrc}};

// A recursive reading of the grammar; every list is non-empty where the
// grammar says so. Actions run in the order the parser reduces.
class Parser {
 public:
  Parser(std::vector<Scanned> tokens, Sheet* sheet) : t_(std::move(tokens)), sheet_(sheet) {}

  // At least one header line and one track are required. Blank lines are accepted only after the
  // last track; one before the first header line, between header lines or between tracks refuses
  // the sheet.
  bool Parse() {
    if (!HeaderLine()) return false;
    if (!Expect(kNewline)) return false;
    while (StartsHeaderLine(Peek())) {
      if (!HeaderLine() || !Expect(kNewline)) return false;
    }
    if (Peek() != kTrack) return false;
    while (Peek() == kTrack) {
      if (!TrackBlock()) return false;
    }
    while (Peek() == kNewline) ++at_;
    return Peek() == kEnd;
  }

 private:
  int Peek() const { return at_ < t_.size() ? t_[at_].code : kEnd; }
  bool Expect(int code) {
    if (Peek() != code) return false;
    ++at_;
    return true;
  }
  // Must list the same codes as the cases of HeaderLine, as StartsTrackLine must for TrackLine.
  static bool StartsHeaderLine(int code) {
    return code == kPerformer || code == kTitle || code == kFile || code == kCatalog || code == kString;
  }
  static bool StartsTrackLine(int code) {
    return code == kTitle || code == kPerformer || code == kIndex || code == kIsrc || code == kString;
  }
  // Takes a line of plain words, such as a remark. A number ends the run, so `REM GENRE Rock`
  // passes while `REM DATE 1999` fails at the newline expected next.
  bool Words() {
    if (!Expect(kString)) return false;
    while (Peek() == kString) ++at_;
    return true;
  }
  bool HeaderLine() {
    switch (Peek()) {
      case kPerformer:
        ++at_;
        if (Peek() != kString) return false;
        sheet_->performer = t_[at_++].text;
        return true;
      case kTitle:
        ++at_;
        if (Peek() != kString) return false;
        sheet_->title = t_[at_++].text;
        return true;
      case kFile:
        ++at_;
        if (Peek() != kString) return false;
        // Both strings are checked before either is stored, so a FILE line without a type leaves
        // the earlier name and type alone.
        if (at_ + 1 >= t_.size() || t_[at_ + 1].code != kString) return false;
        sheet_->fileName = t_[at_].text;
        sheet_->fileType = t_[at_ + 1].text;
        at_ += 2;
        return true;
      case kCatalog:
        ++at_;
        return Expect(kNumber);
      case kString:
        return Words();
      default:
        return false;
    }
  }
  bool TrackBlock() {
    if (!Expect(kTrack) || Peek() != kNumber) return false;
    Track record;
    record.number = t_[at_++].number;
    if (!Expect(kAudio) || !Expect(kNewline)) return false;
    // The record at trackCount is the track being read.
    current_ = sheet_->tracks.size();
    sheet_->tracks.push_back(record);
    if (!StartsTrackLine(Peek())) return false;
    while (StartsTrackLine(Peek())) {
      if (!TrackLine() || !Expect(kNewline)) return false;
    }
    // Raised only once the block is complete: while its lines are read, trackCount_ equals
    // current_, and trackCount_ - 1 is the track before.
    ++trackCount_;
    return true;
  }
  bool TrackLine() {
    Track& record = sheet_->tracks[current_];
    switch (Peek()) {
      case kTitle:
        ++at_;
        if (Peek() != kString) return false;
        record.title = t_[at_++].text;
        return true;
      case kPerformer:
        ++at_;
        if (Peek() != kString) return false;
        record.performer = t_[at_++].text;
        return true;
      case kIsrc:
        ++at_;
        return Expect(kString);
      // Reads the index number, then minutes, seconds and frames, with a colon before the last
      // two: `INDEX 01 00:03:00` gives 1, 0, 3, 0. A track's own start is not stored, so INDEX 01
      // of the first track has no effect.
      case kIndex: {
        int32_t n[4];
        ++at_;
        for (int i = 0; i < 4; ++i) {
          if (i >= 2 && !Expect(kColon)) return false;
          if (Peek() != kNumber) return false;
          n[i] = t_[at_++].number;
        }
        // INDEX 01 of a track ends the track before it.
        if (n[0] == 1 && trackCount_ > 0) {
          Track& before = sheet_->tracks[trackCount_ - 1];
          before.endMinutes = n[1];
          before.endSeconds = n[2];
          before.endFrames = n[3];
        }
        return true;
      }
      case kString:
        return Words();
      default:
        return false;
    }
  }

  const std::vector<Scanned> t_;
  Sheet* sheet_;
  size_t at_ = 0;
  size_t current_ = 0;
  size_t trackCount_ = 0;
};

int64_t Frames(int64_t m, int64_t s, int64_t f) { return (m * 60 + s) * 75 + f; }
// Whole seconds at the rate, and the block the frames after them fall in.
int64_t Block(int64_t m, int64_t s, int64_t f, int64_t rate) { return (m * 60 + s) * rate + f * rate / 75; }

// A character that is no digit counts as a zero digit: "1x" gives 10 and "-1" gives 1. The sum
// wraps at 32 bits, so "3000000000" comes out negative, which Open refuses, and "4294967297"
// selects track 1.
int32_t TrackParameter(const char* text) {
  uint32_t value = 0;
  for (; *text; ++text) value = value * 10 + (IsDigit(static_cast<unsigned char>(*text)) ? *text - '0' : 0);
  return static_cast<int32_t>(value);
}

// Only `a` is raised to upper case, so `b` must be given in capitals.
bool SameLetters(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return i == a.size() && b[i] == '\0';
}

}  // namespace

std::vector<Scanned> Scan(const std::string& bytes) {
  std::vector<Scanned> tokens;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (IsAlnum(c)) {
      // The longest match; on a tie the earlier rule: number, keyword, word.
      size_t word = i;
      while (word < bytes.size() && IsAlnum(static_cast<unsigned char>(bytes[word]))) ++word;
      size_t digits = i;
      while (digits < bytes.size() && IsDigit(static_cast<unsigned char>(bytes[digits]))) ++digits;
      const std::string text = bytes.substr(i, word - i);
      Scanned token;
      // Digits alone make a number; `99Luft` is a word.
      if (digits == word) {
        token.code = kNumber;
        token.number = AtoI(text);
      } else {
        token.code = kString;
        token.text = Cut64(text);
        for (const auto& k : kKeywords) {
          // Compares the whole word, not the text cut to 64 bytes.
          if (text == k.word) {
            token.code = k.code;
            token.text.clear();
          }
        }
      }
      tokens.push_back(token);
      i = word;
    } else if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '\n') {
      tokens.push_back({kNewline, 0, ""});
      ++i;
    } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      tokens.push_back({kNewline, 0, ""});
      i += 2;
    } else if (c == '"') {
      size_t close = i + 1;
      while (close < bytes.size() && bytes[close] != '"' && bytes[close] != '\n') ++close;
      if (close < bytes.size() && bytes[close] == '"') {
        tokens.push_back({kString, 0, Cut64(bytes.substr(i + 1, close - i - 1))});
        i = close + 1;
      } else {
        // Only the quote goes; the rest of the line is scanned as usual. `TITLE "My Song` becomes
        // TITLE, My, Song, and the parser fails on the second word.
        ++i;  // a quote that no quote closes on its line is dropped
      }
    } else if (c == ':') {
      tokens.push_back({kColon, 0, ""});
      ++i;
    } else {
      // It still separates words: an unquoted `album.wav` gives two strings, `album` and `wav`.
      ++i;  // any other character is dropped
    }
  }
  tokens.push_back({kEnd, 0, ""});
  return tokens;
}

Sheet Load(const std::string& bytes, const std::string& sheetFileName) {
  Sheet sheet;
  // Stands as the title until a TITLE line in the header replaces it.
  sheet.title = Cut64(sheetFileName);
  Parser parser(Scan(bytes), &sheet);
  sheet.accepted = parser.Parse();
  return sheet;
}

// The parameter picks a track by its position in the sheet, not by the number on its TRACK line;
// null or 0 means the whole file.
Opened Open(const Sheet& sheet, const std::string& sheetFileName, const char* parameter, int32_t sampleRate) {
  Opened opened;
  const int32_t track = parameter ? TrackParameter(parameter) : 0;
  if (track < 0 || static_cast<size_t>(track) > sheet.tracks.size()) {
    opened.result = -22;
    return opened;
  }
  if (track > 0) {
    int64_t startFrames = 0;
    opened.startBlock = 0;
    if (track > 1) {
      const Track& before = sheet.tracks[static_cast<size_t>(track - 2)];
      startFrames = Frames(before.endMinutes, before.endSeconds, before.endFrames);
      opened.startBlock = Block(before.endMinutes, before.endSeconds, before.endFrames, sampleRate);
    }
    const Track& own = sheet.tracks[static_cast<size_t>(track - 1)];
    const int64_t endFrames = Frames(own.endMinutes, own.endSeconds, own.endFrames);
    const int64_t endBlock = Block(own.endMinutes, own.endSeconds, own.endFrames, sampleRate);
    // An end of zero stands for no end: the track runs to the end of the audio, marked by -1.
    opened.finishBlock = endBlock == 0 ? -1 : endBlock;
    // For a track without an end, endFrames is 0, so this holds the start position instead of a
    // length; DurationFrames relies on that.
    opened.trackFrames = std::llabs(endFrames - startFrames);
    opened.beyond32Bits = opened.startBlock > INT32_MAX || opened.finishBlock > INT32_MAX;
  }
  const size_t slash = sheetFileName.find_last_of("\\/");
  opened.audioFileName = (slash == std::string::npos ? "" : sheetFileName.substr(0, slash + 1)) + sheet.fileName;
  const bool typed = SameLetters(sheet.fileType, "WAVE") || sheet.fileType == "APE";
  // Unlike the early return above, this leaves the positions and the file name filled in.
  if (!typed) opened.result = -42;
  return opened;
}

int64_t DurationFrames(const Opened& opened, int64_t lengthMs) {
  const auto fileFrames = static_cast<int32_t>(lengthMs * 75 / 1000);
  // With no end, the start is taken from the file's length: a track starting at 00:04:00 in 6000
  // ms gives 450 - 300 = 150 frames.
  return opened.finishBlock == -1 ? fileFrames - opened.trackFrames : opened.trackFrames;
}

int64_t DeliveredBlocks(const Opened& opened, int64_t totalBlocks) {
  // Both ends are held to the audio's length, so a start past it, or a finish before the start,
  // delivers 0 blocks.
  const int64_t start = opened.startBlock < 0 ? 0 : std::min(opened.startBlock, totalBlocks);
  const int64_t finish = opened.finishBlock < 0 ? totalBlocks : std::min(opened.finishBlock, totalBlocks);
  return std::max<int64_t>(finish - start, 0);
}

}  // namespace strict_model
