/*
 * Finds and opens the audio file behind a FILE line. Each candidate name is tried in order, first
 * with the APE library and then with the conversion library, and the first that opens becomes an
 * AlbumImage holding exactly one of the two readers. When none opens, the reason kept from the
 * loop decides which message the caller gets. ProbeAlbumImage runs the same search, keeps only the
 * description and lets the reader go.
 */
#include "ape/album/album_image.h"

#include <new>
#include <vector>

#include "cue/cue_audio_file.h"
#include "cue/reader/cue_text.h"

namespace ape {
namespace {

// Same-stem names looked for, APE first (the format of the plug-in).
const std::vector<std::string>& ImageExtensions() {
  static const std::vector<std::string> kExtensions = {".ape", ".flac", ".wav",  ".wv",  ".aiff",
                                                       ".aif", ".aifc", ".w64", ".rf64", ".caf"};
  return kExtensions;
}

// A failure gives null without a reason, because the caller goes on to OpenPcmSource with the same
// name and takes the reason from there. The nothrow allocation makes running out of memory one
// more null.
std::unique_ptr<AlbumImage> OpenApe(const std::u16string& wide, const std::string& shown) {
  int32_t code = 0;
  std::unique_ptr<ApeInfo> info(new (std::nothrow) ApeInfo(&code, wide.c_str()));
  if (!info || code != 0) return nullptr;
  auto image = std::make_unique<AlbumImage>();
  image->path = shown;
  image->kind = InputKind::Ape;
  const ApeFileInfo& header = info->File();
  image->format.sampleRate = header.sampleRate;
  image->format.channels = header.channels;
  image->format.bitsPerSample = header.bitsPerSample;
  image->totalBlocks = header.totalBlocks;
  image->ape = std::move(info);
  return image;
}

// OpenPcmSource's word for an APE file, which the APE library refused.
bool SniffedApe(const std::string& why) {
  // The text is matched at the end of the message, so it must stay the same as the wording
  // OpenPcmSource uses. The length is compared first, since the subtraction would wrap on a
  // shorter message.
  const std::string tail = ": already an APE file";
  return why.size() >= tail.size() && why.compare(why.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::unique_ptr<AlbumImage> OpenAlbumImage(const std::string& sheet, const std::string& nameAsWritten,
                                           bool sheetIsUtf8, bool embedded, std::string* error) {
  std::vector<cue::CueAudioCandidate> candidates;
  size_t tooLong = 0;
  std::vector<std::string> notRegular;
  if (embedded) {
    const std::u16string wide = cue::CueSystemNameToWide(sheet);
    candidates.push_back({wide, cue::Utf16ToUtf8(wide)});
  } else {
    candidates = cue::CueAudioCandidates(sheet, nameAsWritten, sheetIsUtf8, &tooLong, ImageExtensions(), &notRegular);
  }
  // The reason the first file that exists could not be read, if none
  // could: better than "not found".
  std::string unreadable;
  for (const cue::CueAudioCandidate& candidate : candidates) {
    if (std::unique_ptr<AlbumImage> image = OpenApe(candidate.wideName, candidate.shownName)) return image;
    // An embedded sheet has one candidate, the APE file itself, so no other reader is tried.
    // `unreadable` then stays empty and the embedded message below is used.
    if (embedded) continue;
    std::string why;
    std::unique_ptr<PcmSource> source = OpenPcmSource(candidate.shownName.c_str(), SourceOptions(), &why);
    if (source) {
      auto image = std::make_unique<AlbumImage>();
      image->path = candidate.shownName;
      image->kind = source->Kind();
      image->format = source->Format();
      image->totalBlocks = source->TotalBlocks();
      image->pcm = std::move(source);
      return image;
    }
    // A name that does not exist says nothing; one that is there but is not
    // audio apetool reads (or is damaged) says why.
    if (source == nullptr && SniffedApe(why)) why = candidate.shownName + ": not an APE file the decoders read";
    // Only the first such reason is kept, so a later candidate does not replace it. The test
    // depends on the words ": cannot open: " in the message, which mark a name to pass over.
    if (unreadable.empty() && why.find(": cannot open: ") == std::string::npos) unreadable = why;
  }
  const std::string shownName = cue::SheetTextToUtf8(nameAsWritten, sheetIsUtf8);
  if (!unreadable.empty()) {
    *error = "no audio file apetool reads found for FILE \"" + shownName + "\": " + unreadable;
  } else if (embedded) {
    *error = sheet + ": not an APE file the decoders read";
  } else {
    *error = cue::CueAudioNotFound(shownName, candidates, tooLong, "audio file", notRegular);
  }
  return nullptr;
}

void ProbeAlbumImage(const std::string& sheet, bool embedded, bool sheetIsUtf8, cue::CueFileSummary* file) {
  std::string why;
  const std::unique_ptr<AlbumImage> image = OpenAlbumImage(sheet, file->nameBytes, sheetIsUtf8, embedded, &why);
  // On failure only `missing` is set; the other fields of *file stay as the caller left them.
  if (!image) {
    file->missing = why;
    return;
  }
  file->path = image->path;
  file->format = InputKindName(image->kind);
  file->blocks = image->totalBlocks;
  file->sampleRate = image->format.sampleRate;
  // Multiplying before dividing keeps the milliseconds: 66150 blocks at 44100 Hz give 1500, where
  // dividing first would give 1000. An unknown length or a rate of 0 gives -1.
  file->lengthMs = image->totalBlocks >= 0 && image->format.sampleRate > 0
                       ? image->totalBlocks * 1000 / image->format.sampleRate
                       : -1;
}

}  // namespace ape
