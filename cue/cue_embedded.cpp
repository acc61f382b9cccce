// Tracks of the sheet in an APE file's tag.
#include "cue/cue_embedded.h"

#include "ape/container/ape_tag.h"
#include "cue/reader/cue_document.h"

namespace cue {

// Turns the Cuesheet field of an APE file's tag into the playable range of one track. The two
// ResolveEmbeddedTrack overloads fetch the raw bytes from the library's info object or from the C
// API's tags, then hand them with a found flag to ResolveSheetTrack, which parses them and fills
// the range. When the info object, its tag or the field is missing, the reader returns false and
// leaves the output bytes untouched.
bool ReadEmbeddedCueSheet(ape::ApeInfo* info, std::string* bytes) {
  ape::ApeTag* tag = info ? info->Tag() : nullptr;
  const int32_t index = tag ? tag->FindField(u"Cuesheet") : -1;
  const ape::ApeTagField* field = index >= 0 ? tag->GetField(index) : nullptr;
  if (!field) return false;
  bytes->assign(field->GetValue(), static_cast<size_t>(field->GetValueSize()));
  return true;
}

namespace {
// The track of a sheet read from a tag (`found` false: the tag holds none).
int32_t ResolveSheetTrack(bool found, const std::string& bytes, const std::string& name, int32_t track,
                          CueTrackRange* range, std::string* error) {
  auto fail = [&](int32_t result, std::string message) {
    if (error) *error = std::move(message);
    return result;
  };
  *range = CueTrackRange{};
  // Set before the first failure can return, so that the range names the track and file even on an
  // error. Sheet and audio are the same file here.
  range->track = track;
  range->sheetFileName = name;
  range->audioFileName = name;
  range->embedded = true;
  range->fileType = kCueFileApe;
  if (!found)
    return fail(kCueTrackOutOfRange, "track " + std::to_string(track) +
                                         " asked for, but the APE file's tag holds no Cuesheet field");
  const CueDocument document = ReadCueDocument(bytes, name, true);
  if (document.refused)
    return fail(kCueTrackIoError, document.error.line > 0
                                      ? document.Where({document.error.line, document.Utf8(document.error.message)})
                                      : document.error.message);
  const auto count = static_cast<uint32_t>(document.tracks.size());
  if (track < 0 || static_cast<uint32_t>(track) > count)
    return fail(kCueTrackOutOfRange, "track " + std::to_string(track) + " is not in the sheet (" +
                                         std::to_string(count) + (count == 1 ? " track)" : " tracks)"));
  FillCueTrackRange(document, count, track, range);
  range->embedded = true;
  range->sheetIsUtf8 = document.utf8;
  if (!range->problem.empty()) {
    const CueTrackEntry& entry = document.tracks[static_cast<size_t>(track - 1)];
    // A problem on an audio track counts as an I/O error, on any other track as a wrong file type.
    return fail(entry.audio ? kCueTrackIoError : kCueTrackBadFileType, range->problem);
  }
  return kCueTrackOk;
}
}  // namespace

int32_t ResolveEmbeddedTrack(ape::ApeInfo* info, const std::string& name, int32_t track, CueTrackRange* range,
                             std::string* error) {
  std::string bytes;
  const bool found = ReadEmbeddedCueSheet(info, &bytes);
  return ResolveSheetTrack(found, bytes, name, track, range, error);
}

int32_t ResolveEmbeddedTrack(const ape_tag* tag, const std::string& name, int32_t track, CueTrackRange* range,
                             std::string* error) {
  ape_tag_item item;
  const bool found = tag != nullptr && ape_tag_find(tag, "Cuesheet", &item) == APE_OK;
  // The item may be read only after a successful find. The explicit size keeps zero bytes inside
  // the value.
  const std::string bytes = found ? std::string(static_cast<const char*>(item.value), item.value_size) : "";
  return ResolveSheetTrack(found, bytes, name, track, range, error);
}

}  // namespace cue
