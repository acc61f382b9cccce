// The audio file of a FILE line: the candidate names and the first of them
// that opens as APE.
#include "cue/cue_audio_file.h"

#include <new>

#include "ape/container/text_convert.h"
#include "cue/cue_platform.h"
#include "cue/reader/cue_text.h"
#include "cue/cue_track.h"

namespace cue {
namespace {

// The name after its last folder separator, either kind: sheets written on
// Windows name files with backslashes.
std::string BaseName(const std::string& name) {
  const size_t separator = name.find_last_of("\\/");
  return separator == std::string::npos ? name : name.substr(separator + 1);
}

// Only the last extension goes: "album.flac.wav" gives "album.flac". A dot in first place starts
// no extension, so ".ape" stays whole.
std::string Stem(const std::string& baseName) {
  const size_t dot = baseName.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? baseName : baseName.substr(0, dot);
}

// Whether a folder entry is `stem` + `extension` (the extension in any case).
bool HasExtension(const std::string& entry, const std::string& extension) {
  if (entry.size() <= extension.size()) return false;
  const size_t at = entry.size() - extension.size();
  for (size_t i = 0; i < extension.size(); ++i) {
    char c = entry[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

}  // namespace

std::u16string CueSystemNameToWide(const std::string& name) { return SystemNameToWide(name); }

std::vector<CueAudioCandidate> CueAudioCandidates(const std::string& sheetFileName, const std::string& nameAsWritten,
                                                  bool sheetIsUtf8, size_t* tooLong,
                                                  const std::vector<std::string>& extensions,
                                                  std::vector<std::string>* notRegular) {
  std::vector<CueAudioCandidate> candidates;
  std::vector<std::u16string> passedOver;
  size_t skipped = 0;
  auto add = [&](std::u16string wide) {
    if (wide.empty()) return;
    for (const CueAudioCandidate& c : candidates)
      if (c.wideName == wide) return;
    if (wide.size() > kCueMaxAudioName) {
      ++skipped;
      return;
    }
    for (const std::u16string& p : passedOver)
      if (p == wide) return;
    // A FIFO or a device is never opened: it could block, or never end.
    if (IsThereButNotARegularFile(wide)) {
      passedOver.push_back(wide);
      if (notRegular) notRegular->push_back(Utf16ToUtf8(wide));
      return;
    }
    candidates.push_back({wide, Utf16ToUtf8(wide)});
  };
  const std::string folder = CueSheetDirectory(sheetFileName);
  const std::u16string wideFolder = SystemNameToWide(folder);

  // A full path stands on its own, not behind the sheet's folder.
  const bool absolute = CueIsAbsolutePath(nameAsWritten);
  add(std::u16string(ape::AnsiToWide(CueAudioPath(sheetFileName, nameAsWritten).c_str()).get()));
  std::u16string utf8Name;
  if (Utf8ToUtf16(nameAsWritten, &utf8Name)) add((absolute ? std::u16string() : wideFolder) + utf8Name);

  // The stem as UTF-8, the way the folder's names are compared.
  const std::string stem = Stem(BaseName(nameAsWritten));
  std::vector<std::string> stems = {SheetTextToUtf8(stem, sheetIsUtf8)};
  if (!sheetIsUtf8 && IsValidUtf8(stem)) stems.push_back(stem);
  const std::vector<std::string> names = ListFolder(folder);
  for (const std::string& extension : extensions) {
    for (int exact = 1; exact >= 0; --exact) {
      for (const std::string& entry : names) {
        if (!HasExtension(entry, extension)) continue;
        const std::string entryStem = entry.substr(0, entry.size() - extension.size());
        bool match = false;
        for (const std::string& s : stems) match = match || entryStem == s;
        // The extension as given (lower case) first, then other spellings.
        const bool asGiven = entry.compare(entry.size() - extension.size(), extension.size(), extension) == 0;
        if (!match || asGiven != (exact == 1)) continue;
        std::u16string wideEntry;
        if (Utf8ToUtf16(entry, &wideEntry)) add(wideFolder + wideEntry);
      }
    }
  }
  if (tooLong) *tooLong = skipped;
  return candidates;
}

std::unique_ptr<ape::ApeInfo> OpenCueAudio(const std::vector<CueAudioCandidate>& candidates, size_t* chosen) {
  for (size_t i = 0; i < candidates.size(); ++i) {
    int32_t error = 0;
    // A failed allocation or an error from the constructor just moves on to the next candidate,
    // and the failed object is freed at the end of its round. *chosen is written on success only.
    std::unique_ptr<ape::ApeInfo> info(new (std::nothrow) ape::ApeInfo(&error, candidates[i].wideName.c_str()));
    if (info && error == 0) {
      if (chosen) *chosen = i;
      return info;
    }
  }
  return nullptr;
}

std::string CueAudioNotFound(const std::string& nameAsWritten, const std::vector<CueAudioCandidate>& candidates,
                             size_t tooLong, const char* what, const std::vector<std::string>& notRegular) {
  std::string message = std::string("no ") + what + " found for FILE \"" + nameAsWritten + "\"";
  if (candidates.empty() && notRegular.empty() && tooLong > 0) return message + ": the name is too long";
  std::vector<std::string> tried;
  for (const CueAudioCandidate& c : candidates) tried.push_back(c.shownName);
  for (const std::string& name : notRegular) tried.push_back(name + ": not a regular file");
  if (!tried.empty()) {
    message += " (tried ";
    for (size_t i = 0; i < tried.size(); ++i) message += (i ? ", " : "") + tried[i];
    message += ")";
  }
  return message;
}

}  // namespace cue
