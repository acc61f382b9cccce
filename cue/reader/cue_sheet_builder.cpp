// The grammar's actions: each line's arguments checked and stored in the
// document, and the checks over the whole sheet once it has been read.
#include "cue/reader/cue_sheet_builder.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cue/reader/cue_scanner.h"
#include "cue/reader/cue_strict_grammar.h"
#include "cue/reader/cue_range.h"

namespace cue {
namespace {

// Warnings kept for one sheet, besides the scanner's; later ones are counted.
constexpr size_t kMaxWarnings = 200;

CueDocument* g_doc = nullptr;
const StrictReading* g_strict = nullptr;            // set when the sheet keeps to the strict grammar
const std::vector<std::string_view>* g_lines = nullptr;  // each line's text
int32_t g_track = -1;  // index of the track being read
int32_t g_file = -1;   // the FILE line in force
size_t g_droppedWarnings = 0;

using Arguments = std::vector<const CueWord*>;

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

// The strict grammar's reading of a line of a sheet that keeps to it, or
// null.
const StrictLine* StrictAt(int32_t line) {
  if (!g_strict || line < 1 || static_cast<size_t>(line) > g_strict->lines.size()) return nullptr;
  return &g_strict->lines[static_cast<size_t>(line - 1)];
}

bool ReadAsStrict(const StrictLine& strict, int32_t line, const std::string& command);

// A line its command cannot take. A keyword in upper case refuses the sheet,
// unless the strict grammar reads the line as that keyword's line (what it
// drops around the words is what we cannot take); written otherwise, the
// line may be one a ripper meant as a remark (the word "file", say), so it
// is ignored with a warning.
void Malformed(const CueWord& command, int32_t line, const std::string& message, StrictLine::Kind kind) {
  if (AllUpper(command.text)) {
    if (g_lines && line >= 1 && static_cast<size_t>(line) <= g_lines->size()) {
      const StrictLine strict = ReadStrictLine((*g_lines)[static_cast<size_t>(line - 1)]);
      if (strict.kind == kind && ReadAsStrict(strict, line, "")) return;
    }
    Refuse(line, message);
  } else {
    Warn(line, message + " (line ignored)");
  }
}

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
  if (!args[0]->quoted) return Join(args, 0, args.size());
  ExtraWords((std::string(command) + " \"" + args[0]->text + "\"").c_str(), args, 1, line);
  return args[0]->text;
}

CueTrackEntry* CurrentTrack() { return g_track >= 0 ? &g_doc->tracks[static_cast<size_t>(g_track)] : nullptr; }

// The track a track-level line belongs to, or null with a warning when it
// comes before the first TRACK line.
CueTrackEntry* TrackFor(const char* command, int32_t line) {
  CueTrackEntry* track = CurrentTrack();
  if (!track) Warn(line, std::string(command) + " before any TRACK line (ignored)");
  return track;
}

// The type words FILE lines use.
bool IsFileType(const std::string& word) {
  for (const char* type : {"WAVE", "WAV", "MP3", "AIFF", "BINARY", "MOTOROLA", "APE", "FLAC", "WV", "WAVPACK"}) {
    if (EqualNoCase(word, type)) return true;
  }
  return false;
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

void AddIndex(const std::string& name, const std::string& number, const CuePosition& position, int32_t line);

void ReadIndex(const CueWord& command, const Arguments& args, int32_t line) {
  CueTrackEntry* track = CurrentTrack();
  const std::string& name = command.text;
  const std::string number = args.empty() ? std::string() : args[0]->text;
  const auto kIndex = StrictLine::kIndex;
  if (!track) return Malformed(command, line, name + " " + number + " comes before any TRACK line", StrictLine::kInvalid);
  if (args.empty()) return Malformed(command, line, name + " has no number", kIndex);
  if (!AllDigits(number)) return Malformed(command, line, name + " " + number + ": the index number is not a number", kIndex);
  if (args.size() < 2) return Malformed(command, line, name + " " + number + " has no position", kIndex);
  CuePosition position;
  size_t used = 2;
  const std::string& first = args[1]->text;
  std::string joined;  // "00 : 32 : 15", blanks around the colons
  for (size_t i = 1; i < args.size(); ++i) joined += args[i]->text;
  const bool written = first.find(':') != std::string::npos && ParsePosition(first, &position);
  if (!written) {
    if (args.size() > 2 && joined.find(':') != std::string::npos && ParsePosition(joined, &position)) {
      used = args.size();
    } else if (!ParsePosition(first, &position)) {
      return Malformed(command, line, name + " " + number + " " + first + ": the position is not mm:ss:ff", kIndex);
    }
  }
  ExtraWords((name + " " + number + " " + args[1]->text).c_str(), args, used, line);
  AddIndex(name, number, position, line);
}

void AddIndex(const std::string& name, const std::string& number, const CuePosition& position, int32_t line) {
  CueTrackEntry* track = CurrentTrack();
  const int32_t value = DigitsValue(number);
  if (value > 99) return Warn(line, name + " " + number + ": index numbers run from 00 to 99 (line ignored)");
  if (position.seconds > 59 || position.frames > 74)
    Warn(line, name + " " + number + " " + PositionText(position) + ": seconds run to 59 and frames to 74");
  if (value == 1 && track->index01 >= 0)
    Warn(line, "second " + name + " " + number + " in TRACK " + track->numberText + " (this one counts)");
  track->indexes.push_back(CueIndex{value, position, g_file, line});
  if (value == 1) {
    track->index01 = static_cast<int32_t>(track->indexes.size() - 1);
    track->file = g_file;
  }
}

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

void AddTrack(const std::string& number, const std::string& type, int32_t line) {
  CueTrackEntry track;
  track.number = DigitsValue(number);
  track.numberText = number;
  track.type = type;
  track.audio = EqualNoCase(track.type, "AUDIO");
  track.line = line;
  track.file = g_file;
  if (!g_doc->tracks.empty() && track.number <= g_doc->tracks.back().number)
    Warn(line, "TRACK " + number + " after TRACK " + g_doc->tracks.back().numberText +
                   ": track numbers should rise");
  g_doc->tracks.push_back(std::move(track));
  g_track = static_cast<int32_t>(g_doc->tracks.size() - 1);
}

void AddFile(std::string name, std::string type, int32_t line) {
  CueFileEntry file;
  file.name = std::move(name);
  file.type = std::move(type);
  file.line = line;
  g_doc->files.push_back(std::move(file));
  g_file = static_cast<int32_t>(g_doc->files.size() - 1);
}

// Reads a TRACK, INDEX or FILE line as the strict grammar reads it, and the
// other keywords' lines when our reading would not see the keyword at all;
// `command` is our reading's command word ("" for a line we could not
// take). A warning says so where characters around the words were left out
// or the keyword was not ours. False for lines our reading takes as it is.
bool ReadAsStrict(const StrictLine& strict, int32_t line, const std::string& command) {
  static const char* const kKeywords[] = {"", "", "PERFORMER", "TITLE", "FILE", "CATALOG", "TRACK", "INDEX", "ISRC", ""};
  const std::string keyword = kKeywords[strict.kind];
  const bool ourKeyword = command == keyword;
  switch (strict.kind) {
    case StrictLine::kTrack:
      AddTrack(strict.digits, "AUDIO", line);
      break;
    case StrictLine::kIndex:
      if (!CurrentTrack()) return false;
      AddIndex("INDEX", strict.digits, strict.position, line);
      break;
    case StrictLine::kFile:
      AddFile(strict.text, strict.type, line);
      break;
    case StrictLine::kTitle:
    case StrictLine::kPerformer: {
      // Our reading keeps texts whole: only a line whose keyword we would
      // not see is read the strict way.
      if (ourKeyword) return false;
      const bool title = strict.kind == StrictLine::kTitle;
      if (CueTrackEntry* track = CurrentTrack()) {
        (title ? track->title : track->performer) = strict.text;
      } else {
        (title ? g_doc->title : g_doc->performer) = strict.text;
        if (title) g_doc->hasTitle = true;
      }
      break;
    }
    case StrictLine::kIsrc:
      if (ourKeyword) return false;
      if (CueTrackEntry* track = CurrentTrack()) track->isrc = strict.text;
      break;
    case StrictLine::kCatalog:
      if (ourKeyword) return false;
      g_doc->catalog = strict.digits;
      break;
    default:
      return false;
  }
  if (strict.dropped || !ourKeyword)
    Warn(line, "read as " + StrictLineText(strict) + " (characters around its words are not part of them)");
  return true;
}

}  // namespace

void BeginSheet(CueDocument* document, const StrictReading* strict, const std::vector<std::string_view>* lines) {
  g_doc = document;
  g_strict = strict;
  g_lines = lines;
  if (!document) return;
  g_track = -1;
  g_file = -1;
  g_droppedWarnings = 0;
}

bool SheetRefused() { return g_doc == nullptr || g_doc->refused; }

void ReportParseError(const char* message) {
  if (g_doc) Refuse(CueScannerLine(), CueScannerFailed() ? CueScannerFailure() : message);
}

void StartTrack(int32_t word, int32_t count) {
  const Arguments args = ArgumentsOf(word, count);
  const CueWord& command = CueScannerWord(word);
  const int32_t line = command.line;
  if (const StrictLine* strict = StrictAt(line)) {
    if (ReadAsStrict(*strict, line, command.text)) return;
  }
  const std::string& name = command.text;
  const auto kTrack = StrictLine::kTrack;
  if (args.empty()) return Malformed(command, line, name + " has no number", kTrack);
  const std::string& number = args[0]->text;
  if (!AllDigits(number))
    return Malformed(command, line, name + " " + number + ": the track number is not a number", kTrack);
  if (args.size() < 2) return Malformed(command, line, name + " " + number + " has no type (such as AUDIO)", kTrack);
  ExtraWords((name + " " + number + " " + args[1]->text).c_str(), args, 2, line);
  AddTrack(number, args[1]->text, line);
}

void ReadLine(int32_t kind, int32_t word, int32_t count) {
  const Arguments args = ArgumentsOf(word, count);
  const CueWord& command = CueScannerWord(word);
  const int32_t line = command.line;
  if (const StrictLine* strict = StrictAt(line)) {
    if (ReadAsStrict(*strict, line, command.text)) return;
  }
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
      if (args.empty()) return Malformed(command, line, command.text + " has no file name", StrictLine::kFile);
      // Written in another case, the word starts a FILE line only with a
      // name and a type (a quoted name, or a known type last): "File
      // created by EAC" is a remark.
      if (!AllUpper(command.text) && !(args.size() >= 2 && (args[0]->quoted || IsFileType(args.back()->text))))
        return Warn(line, command.text + " " + Join(args, 0, args.size()) +
                              ": not a FILE line (no quoted name and type) (line ignored)");
      if (args.size() == 1) {
        Warn(line, "FILE \"" + args[0]->text + "\" has no type (such as WAVE)");
        AddFile(args[0]->text, "", line);
      } else if (args[0]->quoted) {
        ExtraWords(("FILE \"" + args[0]->text + "\" " + args[1]->text).c_str(), args, 2, line);
        AddFile(args[0]->text, args[1]->text, line);
      } else {
        // A name written without quotes may hold blanks: the type is the
        // last word.
        AddFile(Join(args, 0, args.size() - 1), args.back()->text, line);
      }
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

void FinishSheet() {
  CueDocument& doc = *g_doc;
  doc.lines = std::max<int32_t>(CueScannerLine() - 1, 0);
  if (!doc.refused) {
    if (doc.tracks.empty()) Refuse(std::max<int32_t>(doc.lines, 1), "the sheet has no TRACK line");
  }
  if (!doc.refused) {
    if (doc.embedded) {
      // Every FILE line of an embedded sheet stands for the file it is in.
      for (CueTrackEntry& track : doc.tracks) {
        track.file = 0;
        for (CueIndex& index : track.indexes) index.file = 0;
      }
    }
  }
  if (!doc.refused) {
    // What keeps a track from playing is its own problem, with the line
    // that shows it: the other tracks, and the whole file, play.
    for (size_t i = 0; i < doc.tracks.size(); ++i) {
      CueTrackEntry& track = doc.tracks[i];
      const std::string name = "TRACK " + track.numberText;
      const CueTrackSpan span = CueTrackSpanOf(doc, i);
      track.problemLine = track.line;
      if (!track.audio) {
        track.problem = name + " is a data track (" + track.type + "), not audio";
      } else if (!span.placed) {
        track.problem = name + " has no INDEX 01";
      } else if (track.file < 0) {
        track.problem = name + " comes before any FILE line";
      } else if (span.endFrames >= 0 && span.endFrames <= span.startFrames) {
        // Positions that do not rise: the track would end before it starts
        // (or where it starts).
        const CueTrackEntry& next = doc.tracks[i + 1];
        track.problem = name + " holds no audio: INDEX 01 " + CueFramesText(span.endFrames) + " of TRACK " +
                        next.numberText + " is not after its start " + CueFramesText(span.startFrames);
        track.problemLine = span.endLine;
      }
    }
    for (size_t f = 0; f < doc.files.size() && !doc.embedded; ++f) {
      bool used = false;
      for (const CueTrackEntry& track : doc.tracks) {
        used = used || track.file == static_cast<int32_t>(f);
        for (const CueIndex& index : track.indexes) used = used || index.file == static_cast<int32_t>(f);
      }
      if (!used) Warn(doc.files[f].line, "FILE \"" + doc.files[f].name + "\" holds no track");
    }
  }
  // The scanner's warnings join the others, in the order of the lines.
  const std::vector<CueDiagnostic>& scanned = CueScannerWarnings();
  doc.warnings.insert(doc.warnings.end(), scanned.begin(), scanned.end());
  std::stable_sort(doc.warnings.begin(), doc.warnings.end(),
                   [](const CueDiagnostic& a, const CueDiagnostic& b) { return a.line < b.line; });
  const size_t dropped = g_droppedWarnings + CueScannerDroppedWarnings();
  if (dropped > 0)
    doc.warnings.push_back({std::max<int32_t>(doc.lines, 1), std::to_string(dropped) + " more warnings not shown"});
  g_doc = nullptr;
  g_track = -1;
}

}  // namespace cue
