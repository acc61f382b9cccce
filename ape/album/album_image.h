#pragma once
// The audio file a FILE line of a CUE sheet stands for, in any format
// apetool reads: an APE file, or WAV, FLAC, WavPack, AIFF, Wave64, RF64 or
// CAF through the conversion library. Looked for as the plug-in looks for
// its APE file (the name as written, its UTF-8 bytes, the same stem with
// ".ape"), then the same stem with the extension of each other format; the
// first candidate that opens as audio is taken, whatever type the FILE
// line names.
#include <cstdint>
#include <memory>
#include <string>

#include "ape/container/ape_info.h"
#include "ape/convert/input_kind.h"
#include "ape/convert/pcm_format.h"
#include "ape/convert/pcm_source.h"
#include "cue/cue_summary.h"

namespace ape {

struct AlbumImage {
  std::string path;       // as opened (UTF-8), for messages and output checks
  InputKind kind = InputKind::Unknown;
  PcmFormat format;
  int64_t totalBlocks = -1;  // -1 when the file does not say
  // One of the two: the APE file, or a reader of the other format, at its
  // first block.
  std::unique_ptr<ApeInfo> ape;
  std::unique_ptr<PcmSource> pcm;
};

// Opens the image of the FILE name `nameAsWritten` (in the sheet's own
// encoding) of the sheet `sheet`; an embedded sheet's image is the APE file
// `sheet` itself. Null with the reason in *error: no candidate found, or
// the reason the one found cannot be read.
std::unique_ptr<AlbumImage> OpenAlbumImage(const std::string& sheet, const std::string& nameAsWritten,
                                           bool sheetIsUtf8, bool embedded, std::string* error);

// The same for `apetool cue`: the image of a FILE line of the sheet, its
// format and length (cue_summary.h's probe).
void ProbeAlbumImage(const std::string& sheet, bool embedded, bool sheetIsUtf8, cue::CueFileSummary* file);

}  // namespace ape
