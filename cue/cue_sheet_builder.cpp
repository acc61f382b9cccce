// The grammar's actions: each line's arguments checked and stored in the
// document, and the checks over the whole sheet once it has been read.
#include "cue/cue_sheet_builder.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "cue/cue_scanner.h"

namespace cue {
namespace {

// Warnings kept for one sheet, besides the scanner's; later ones are counted.
constexpr size_t kMaxWarnings = 200;

// Turns the lines of a sheet into a CueDocument. BeginSheet attaches the document, StartTrack and
// ReadLine take each command as an index into the scanner's word table with its argument count,
// and FinishSheet runs the checks that need the whole sheet, merges the scanner's warnings and
// detaches. The current track and FILE line are kept between calls as indexes in process-wide
// variables, so one sheet is built at a time. Problems go two ways: Warn notes one and reading
// goes on, while Refuse marks the whole sheet and its first reason stands.
CueDocument* g_doc = nullptr;
int32_t g_track = -1;  // index of the track being read
int32_t g_file = -1;   // the FILE line in force
size_t g_droppedWarnings = 0;

using Arguments = std::vector<const CueWord*>;

// The arguments are the `count` words that follow the command in the scanner's table: for word 7
// with count 2, words 8 and 9. The pointers refer to that table, so whatever is kept must be
// copied out.
Arguments ArgumentsOf(int32_t word, int32_t count) {
  Arguments args;
  args.reserve(static_cast<size_t>(count));
  for (int32_t i = 1; i <= count; ++i) args.push_back(&CueScannerWord(word + i));
  return args;
}

void Warn(int32_t line, std::string message) {
  if (g_doc->warnings.size() < kMaxWarnings) {
    g_doc->warnings.push_back({line, std::move(message)});
  } else {
    ++g_droppedWarnings;
  }
}

void Refuse(int32_t line, std::string message) {
  if (g_doc->refused) return;
  g_doc->refused = true;
  g_doc->error = {line, std::move(message)};
}

bool AllUpper(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// A line its command cannot take. A keyword in upper case refuses the sheet;
// written otherwise, the line may be one a ripper meant as a remark (the
// word "file", say), so it is ignored with a warning.
void Malformed(const CueWord& command, int32_t line, const std::string& message) {
  if (AllUpper(command.text)) {
    Refuse(line, message);
  } else {
    Warn(line, message + " (line ignored)");
  }
}

// An empty text is not a number, which is why "::" fails as a position.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of a run of digits, saturating at the 32-bit limit.
int32_t DigitsValue(const std::string& text) {
  int64_t value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

// Only `a` is folded, so `b` has to be in upper case. The final test rejects a mere prefix: "AUDI"
// does not equal "AUDIO".
bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (x != b[i]) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// "mm:ss:ff", or a bare count of CD frames.
bool ParsePosition(const std::string& text, CuePosition* position) {
  // 10000 frames become 2:13:25: 10000 / 4500 is 2, 10000 / 75 is 133 and 133 % 60 is 13, 10000 %
  // 75 is 25.
  if (AllDigits(text)) {
    const int32_t frames = DigitsValue(text);
    *position = CuePosition{frames / (60 * 75), frames / 75 % 60, frames % 75};
    return true;
  }
  const size_t first = text.find(':');
  const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) return false;
  const std::string m = text.substr(0, first), s = text.substr(first + 1, second - first - 1),
                    f = text.substr(second + 1);
  // The fields are not held to a range here, so 00:75:00 passes and ReadIndex warns about it. A
  // third colon would end up inside the last field, which then fails.
  if (!AllDigits(m) || !AllDigits(s) || !AllDigits(f)) return false;
  *position = CuePosition{DigitsValue(m), DigitsValue(s), DigitsValue(f)};
  return true;
}

std::string PositionText(const CuePosition& p) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(p.minutes), static_cast<int>(p.seconds),
                static_cast<int>(p.frames));
  return text;
}

// 64 bits hold even a saturated minute count. 00:75:00 and 01:15:00 both give 5625, so unusual
// spellings compare by the time they mean.
int64_t PositionFrames(const CuePosition& p) { return (int64_t{p.minutes} * 60 + p.seconds) * 75 + p.frames; }

std::string Join(const Arguments& args, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to && i < args.size(); ++i) {
    if (args[i]->text.empty()) continue;
    if (!text.empty()) text += ' ';
    text += args[i]->text;
  }
  return text;
}

// Words that a command does not take: reported, then left out.
void ExtraWords(const char* command, const Arguments& args, size_t used, int32_t line) {
  if (args.size() > used) Warn(line, std::string("words after ") + command + " ignored: " + Join(args, used, args.size()));
}

// The text of TITLE, PERFORMER and the like: a quoted text, or the bare
// words of the line joined by single blanks.
std::string TextArgument(const char* command, const Arguments& args, int32_t line) {
  if (args.empty()) {
    Warn(line, std::string(command) + " has no text");
    return std::string();
  }
  // TITLE Blue Sky gives "Blue Sky", while TITLE "Blue" Sky gives "Blue" and a warning that names
  // Sky.
  if (!args[0]->quoted) return Join(args, 0, args.size());
  ExtraWords((std::string(command) + " \"" + args[0]->text + "\"").c_str(), args, 1, line);
  return args[0]->text;
}

// Looked up anew from the index for each line, because adding a track may move the entries and
// leave older pointers dangling.
CueTrackEntry* CurrentTrack() { return g_track >= 0 ? &g_doc->tracks[static_cast<size_t>(g_track)] : nullptr; }

// The track a track-level line belongs to, or null with a warning when it
// comes before the first TRACK line.
CueTrackEntry* TrackFor(const char* command, int32_t line) {
  CueTrackEntry* track = CurrentTrack();
  if (!track) Warn(line, std::string(command) + " before any TRACK line (ignored)");
  return track;
}

bool IsIsrc(const std::string& code) {
  if (code.size() != 12) return false;
  for (size_t i = 0; i < 12; ++i) {
    const char c = code[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if ((i < 2 && !letter) || (i >= 2 && i < 5 && !letter && !digit) || (i >= 5 && !digit)) return false;
  }
  return true;
}

// Nothing is stored until the track, the number and the position have all been checked. Failures
// of form go through Malformed, so an upper-case INDEX before the first TRACK line refuses the
// sheet, where ISRC or FLAGS there only warns.
void ReadIndex(const CueWord& command, const Arguments& args, int32_t line) {
  CueTrackEntry* track = CurrentTrack();
  const std::string& name = command.text;
  const std::string number = args.empty() ? std::string() : args[0]->text;
  if (!track) return Malformed(command, line, name + " " + number + " comes before any TRACK line");
  if (args.empty()) return Malformed(command, line, name + " has no number");
  if (!AllDigits(number)) return Malformed(command, line, name + " " + number + ": the index number is not a number");
  if (args.size() < 2) return Malformed(command, line, name + " " + number + " has no position");
  CuePosition position;
  size_t used = 2;
  const std::string& first = args[1]->text;
  std::string joined;  // "00 : 32 : 15", blanks around the colons
  for (size_t i = 1; i < args.size(); ++i) joined += args[i]->text;
  // Three readings are tried in turn: the first word as mm:ss:ff, all words run together, then the
  // first word as a bare frame count. The colon tests keep "4500 foo" and "00 : 32 : 15" apart:
  // the one has no colon and means 4500 frames, the other is joined to 00:32:15 rather than taken
  // as 0 frames.
  const bool written = first.find(':') != std::string::npos && ParsePosition(first, &position);
  if (!written) {
    if (args.size() > 2 && joined.find(':') != std::string::npos && ParsePosition(joined, &position)) {
      used = args.size();
    } else if (!ParsePosition(first, &position)) {
      return Malformed(command, line, name + " " + number + " " + first + ": the position is not mm:ss:ff");
    }
  }
  ExtraWords((name + " " + number + " " + args[1]->text).c_str(), args, used, line);
  const int32_t value = DigitsValue(number);
  // A number over 99 drops the line, whereas a position with 75 seconds, tested next, is kept
  // after its warning.
  if (value > 99) return Warn(line, name + " " + number + ": index numbers run from 00 to 99 (line ignored)");
  if (position.seconds > 59 || position.frames > 74)
    Warn(line, name + " " + number + " " + PositionText(position) + ": seconds run to 59 and frames to 74");
  if (value == 1 && track->index01 >= 0)
    Warn(line, "second " + name + " " + number + " in TRACK " + track->numberText + " (this one counts)");
  track->indexes.push_back(CueIndex{value, position, g_file, line});
  if (value == 1) {
    // index01 is a place in `indexes`, not an index number: after INDEX 00 and INDEX 01 it is 1,
    // after a lone INDEX 01 it is 0. The track also moves to the FILE line in force here, which
    // may be later than the one at its TRACK line.
    track->index01 = static_cast<int32_t>(track->indexes.size() - 1);
    track->file = g_file;
  }
}

// A position that cannot be read leaves `has` and `gap` as they were, so an earlier good line
// still stands.
void ReadGap(const char* command, const Arguments& args, int32_t line, bool* has, CuePosition* gap) {
  CueTrackEntry* track = TrackFor(command, line);
  if (!track) return;
  CuePosition position;
  if (args.empty() || !ParsePosition(args[0]->text, &position))
    return Warn(line, std::string(command) + (args.empty() ? "" : " " + args[0]->text) +
                          ": the position is not mm:ss:ff (ignored)");
  ExtraWords(command, args, 1, line);
  *has = true;
  *gap = position;
}

}  // namespace

void BeginSheet(CueDocument* document) {
  g_doc = document;
  if (!document) return;
  g_track = -1;
  g_file = -1;
  g_droppedWarnings = 0;
}

bool SheetRefused() { return g_doc == nullptr || g_doc->refused; }

void ReportParseError(const char* message) {
  // After a fatal scanner condition the parser's message would describe only the consequence, so
  // the scanner's own text takes its place. If the sheet is already refused, neither is stored.
  if (g_doc) Refuse(CueScannerLine(), CueScannerFailed() ? CueScannerFailure() : message);
}

void StartTrack(int32_t word, int32_t count) {
  const Arguments args = ArgumentsOf(word, count);
  const CueWord& command = CueScannerWord(word);
  const int32_t line = command.line;
  const std::string& name = command.text;
  if (args.empty()) return Malformed(command, line, name + " has no number");
  const std::string& number = args[0]->text;
  if (!AllDigits(number)) return Malformed(command, line, name + " " + number + ": the track number is not a number");
  if (args.size() < 2) return Malformed(command, line, name + " " + number + " has no type (such as AUDIO)");
  ExtraWords((name + " " + number + " " + args[1]->text).c_str(), args, 2, line);
  CueTrackEntry track;
  track.number = DigitsValue(number);
  track.numberText = number;
  track.type = args[1]->text;
  track.audio = EqualNoCase(track.type, "AUDIO");
  track.line = line;
  // A first setting only: INDEX 01 replaces it with the FILE line in force at that point.
  track.file = g_file;
  // Must come before push_back, while back() is still the previous track. A number that repeats or
  // falls only warns, and the track is kept.
  if (!g_doc->tracks.empty() && track.number <= g_doc->tracks.back().number)
    Warn(line, "TRACK " + number + " after TRACK " + g_doc->tracks.back().numberText +
                   ": track numbers should rise");
  g_doc->tracks.push_back(std::move(track));
  g_track = static_cast<int32_t>(g_doc->tracks.size() - 1);
}

void ReadLine(int32_t kind, int32_t word, int32_t count) {
  const Arguments args = ArgumentsOf(word, count);
  const CueWord& command = CueScannerWord(word);
  const int32_t line = command.line;
  CueTrackEntry* track = CurrentTrack();
  // Texts that stand for the disc before the first TRACK line and for the
  // track after it.
  auto text = [&](const char* name, std::string CueTrackEntry::*ofTrack, std::string CueDocument::*ofDisc) {
    // A text keyword in lower case on its own reads as a remark.
    if (args.empty() && !AllUpper(command.text)) return Warn(line, command.text + " has no text (line ignored)");
    std::string value = TextArgument(name, args, line);
    if (track) {
      track->*ofTrack = std::move(value);
    } else {
      g_doc->*ofDisc = std::move(value);
    }
  };
  switch (kind) {
    case CUE_TOKEN_REM: {
      std::pair<std::string, std::string> remark;
      // REM GENRE Hard Rock is kept as "GENRE" and "Hard Rock"; a bare REM as two empty texts.
      if (!args.empty()) remark = {args[0]->text, Join(args, 1, args.size())};
      (track ? track->remarks : g_doc->remarks).push_back(std::move(remark));
      break;
    }
    case CUE_TOKEN_CATALOG:
      if (args.empty()) {
        Warn(line, "CATALOG has no number");
        break;
      }
      ExtraWords("CATALOG", args, 1, line);
      g_doc->catalog = args[0]->text;
      if (g_doc->catalog.size() != 13 || !AllDigits(g_doc->catalog))
        Warn(line, "CATALOG " + g_doc->catalog + ": a catalog number has 13 digits");
      break;
    case CUE_TOKEN_CDTEXTFILE:
      g_doc->cdTextFile = TextArgument("CDTEXTFILE", args, line);
      break;
    case CUE_TOKEN_FILE: {
      if (args.empty()) return Malformed(command, line, command.text + " has no file name");
      // In upper case a lone name is accepted without a type and warned about below; "file"
      // followed by one word is taken for a remark.
      if (args.size() == 1 && !AllUpper(command.text))
        return Malformed(command, line, command.text + " " + args[0]->text + " has no type");
      CueFileEntry file;
      file.line = line;
      if (args.size() == 1) {
        file.name = args[0]->text;
        Warn(line, "FILE \"" + file.name + "\" has no type (such as WAVE)");
      } else if (args[0]->quoted) {
        file.name = args[0]->text;
        file.type = args[1]->text;
        ExtraWords(("FILE \"" + file.name + "\" " + file.type).c_str(), args, 2, line);
      } else {
        // A name written without quotes may hold blanks: the type is the
        // last word.
        file.name = Join(args, 0, args.size() - 1);
        // For FILE My Album.ape WAVE the name becomes "My Album.ape" and the type WAVE. Lines with
        // a single word were dealt with above, so a word is left for the name.
        file.type = args.back()->text;
      }
      g_doc->files.push_back(std::move(file));
      g_file = static_cast<int32_t>(g_doc->files.size() - 1);
      break;
    }
    case CUE_TOKEN_FLAGS:
      if (CueTrackEntry* t = TrackFor("FLAGS", line))
        for (const CueWord* flag : args) t->flags.push_back(flag->text);
      break;
    case CUE_TOKEN_INDEX:
      ReadIndex(command, args, line);
      break;
    case CUE_TOKEN_ISRC:
      if (CueTrackEntry* t = TrackFor("ISRC", line)) {
        if (args.empty()) {
          Warn(line, "ISRC has no code");
          break;
        }
        ExtraWords("ISRC", args, 1, line);
        t->isrc = args[0]->text;
        // Rippers write twelve zeros for a track without one.
        if (!IsIsrc(t->isrc) && t->isrc != "000000000000")
          Warn(line, "ISRC " + t->isrc + ": an ISRC has 12 characters (2 letters, 3 letters or digits, 7 digits)");
      }
      break;
    case CUE_TOKEN_PREGAP:
      // ReadGap is given the addresses of fields in the track, so the track must exist first; in
      // the other branch TrackFor is called only for its warning.
      if (track) {
        ReadGap("PREGAP", args, line, &track->hasPregap, &track->pregap);
      } else {
        TrackFor("PREGAP", line);
      }
      break;
    case CUE_TOKEN_POSTGAP:
      if (track) {
        ReadGap("POSTGAP", args, line, &track->hasPostgap, &track->postgap);
      } else {
        TrackFor("POSTGAP", line);
      }
      break;
    case CUE_TOKEN_TITLE:
      // Also set by an upper-case TITLE with no text, so the loader then shows an empty title in
      // place of the file name. The condition leaves out just the lines that `text` ignores.
      if (!track && !(args.empty() && !AllUpper(command.text))) g_doc->hasTitle = true;
      text("TITLE", &CueTrackEntry::title, &CueDocument::title);
      break;
    case CUE_TOKEN_PERFORMER:
      text("PERFORMER", &CueTrackEntry::performer, &CueDocument::performer);
      break;
    case CUE_TOKEN_SONGWRITER:
      text("SONGWRITER", &CueTrackEntry::songwriter, &CueDocument::songwriter);
      break;
    case CUE_TOKEN_COMPOSER:
      text("COMPOSER", &CueTrackEntry::composer, &CueDocument::composer);
      break;
    case CUE_TOKEN_ARRANGER:
      text("ARRANGER", &CueTrackEntry::arranger, &CueDocument::arranger);
      break;
    case CUE_TOKEN_MESSAGE:
      text("MESSAGE", &CueTrackEntry::message, &CueDocument::message);
      break;
    default:
      Warn(line, "unknown command " + command.text + " (line ignored)");
      break;
  }
}

// Has to run before the scanner starts another sheet, because the line count and its warnings are
// read from there. Each block of checks asks again whether the sheet is refused, so a refusal in
// one skips the rest; the warnings are merged regardless.
void FinishSheet() {
  CueDocument& doc = *g_doc;
  doc.lines = std::max<int32_t>(CueScannerLine() - 1, 0);
  if (!doc.refused) {
    // `lines` can be 0 while diagnostics count from 1, hence the lower bound.
    if (doc.tracks.empty()) Refuse(std::max<int32_t>(doc.lines, 1), "the sheet has no TRACK line");
  }
  if (!doc.refused) {
    if (doc.embedded) {
      // Every FILE line of an embedded sheet stands for the file it is in.
      for (CueTrackEntry& track : doc.tracks) {
        // Done before the order check, so all tracks are compared as lying in one file, and a
        // missing FILE line is no problem for them.
        track.file = 0;
        for (CueIndex& index : track.indexes) index.file = 0;
      }
    }
    // INDEX 01 positions rise within each file.
    std::map<int32_t, const CueTrackEntry*> lastInFile;
    for (const CueTrackEntry& track : doc.tracks) {
      if (track.index01 < 0) continue;
      const CueIndex& index = track.indexes[static_cast<size_t>(track.index01)];
      auto last = lastInFile.find(index.file);
      if (last != lastInFile.end()) {
        const CueTrackEntry& before = *last->second;
        const CuePosition& earlier = before.indexes[static_cast<size_t>(before.index01)].position;
        // Equal positions are refused too, as the earlier track would have no length. The
        // comparison is with the last track of the same file, so the first track of a second file
        // may start at 00:00:00 again.
        if (PositionFrames(index.position) <= PositionFrames(earlier)) {
          Refuse(index.line, "INDEX 01 " + PositionText(index.position) + " of TRACK " + track.numberText +
                                 " is not after INDEX 01 " + PositionText(earlier) + " of TRACK " +
                                 before.numberText + " in the same file");
          break;
        }
      }
      lastInFile[index.file] = &track;
    }
  }
  if (!doc.refused) {
    for (CueTrackEntry& track : doc.tracks) {
      const std::string name = "TRACK " + track.numberText;
      // The first match wins, so a data track without INDEX 01 is reported as a data track. The
      // sheet itself is not refused for it.
      if (!track.audio) {
        track.problem = name + " is a data track (" + track.type + "), not audio";
      } else if (track.index01 < 0) {
        track.problem = name + " has no INDEX 01";
      } else if (track.file < 0) {
        track.problem = name + " comes before any FILE line";
      }
      if (!track.problem.empty()) track.problemLine = track.line;
    }
    for (size_t f = 0; f < doc.files.size() && !doc.embedded; ++f) {
      bool used = false;
      for (const CueTrackEntry& track : doc.tracks) {
        used = used || track.file == static_cast<int32_t>(f);
        // An INDEX 00 placed in the previous file counts as use of that file, though the track
        // itself belongs to the next one.
        for (const CueIndex& index : track.indexes) used = used || index.file == static_cast<int32_t>(f);
      }
      if (!used) Warn(doc.files[f].line, "FILE \"" + doc.files[f].name + "\" holds no track");
    }
  }
  // The scanner's warnings join the others, in the order of the lines.
  const std::vector<CueDiagnostic>& scanned = CueScannerWarnings();
  doc.warnings.insert(doc.warnings.end(), scanned.begin(), scanned.end());
  // The stable sort keeps the builder's warnings ahead of the scanner's on the same line. The
  // count of dropped ones is added afterwards and so stays last.
  std::stable_sort(doc.warnings.begin(), doc.warnings.end(),
                   [](const CueDiagnostic& a, const CueDiagnostic& b) { return a.line < b.line; });
  const size_t dropped = g_droppedWarnings + CueScannerDroppedWarnings();
  if (dropped > 0)
    doc.warnings.push_back({std::max<int32_t>(doc.lines, 1), std::to_string(dropped) + " more warnings not shown"});
  g_doc = nullptr;
  g_track = -1;
}

}  // namespace cue
