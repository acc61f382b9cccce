#pragma once
// Finding the APE file a FILE line stands for. Rippers write the sheet
// before the audio is compressed, so the line often names album.wav beside
// the album.ape that is there; names may be in the ANSI code page or UTF-8.
// The candidates, in order:
//   1. the name as written behind the sheet's folder, converted from the
//      ANSI code page;
//   2. the same bytes as UTF-8 (UTF-8 names on POSIX);
//   3. in the sheet's folder, the name's stem with the extension ".ape" in
//      any case (or the extensions of other formats the caller reads).
// The first candidate whose content is an APE file is taken, whatever type
// the FILE line names. A sheet is data from elsewhere: a name that is there
// but is no regular file (a folder, a FIFO, a device) is never opened, so
// that nothing a sheet names can block a reader or be read as audio.
#include <memory>
#include <string>
#include <vector>

#include "ape/container/ape_info.h"

namespace cue {

struct CueAudioCandidate {
  std::u16string wideName;  // as the APE library opens it
  std::string shownName;    // UTF-8, for messages
};

// Longest audio file name, in wide characters, that the file layer takes.
constexpr size_t kCueMaxAudioName = 259;

// The candidates for a FILE name of the sheet at `sheetFileName` (a narrow
// system name). Names longer than kCueMaxAudioName are left out and counted
// in *tooLong. `extensions` are the same-stem names looked for (step 3), in
// the order given, each in any case (".ape" for the APE library alone).
// Names that are there but are no regular file are left out too, and given
// in *notRegular (as shown) for the message.
std::vector<CueAudioCandidate> CueAudioCandidates(const std::string& sheetFileName, const std::string& nameAsWritten,
                                                  bool sheetIsUtf8, size_t* tooLong = nullptr,
                                                  const std::vector<std::string>& extensions = {".ape"},
                                                  std::vector<std::string>* notRegular = nullptr);

// Opens the first candidate that is an APE file. Null when none is; *chosen
// is the index of the one opened.
std::unique_ptr<ape::ApeInfo> OpenCueAudio(const std::vector<CueAudioCandidate>& candidates, size_t* chosen);

// "no APE file found for FILE "album.wav" (tried …; album.wav: not a
// regular file)"; `what` names what was looked for.
std::string CueAudioNotFound(const std::string& nameAsWritten, const std::vector<CueAudioCandidate>& candidates,
                             size_t tooLong, const char* what = "APE file",
                             const std::vector<std::string>& notRegular = {});

// The wide name of a narrow name of the system, for opening the sheet
// itself (an APE file with an embedded sheet).
std::u16string CueSystemNameToWide(const std::string& name);

}  // namespace cue
