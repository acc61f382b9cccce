// The process-wide sheet slot, the loader and the track parameter's decimal
// conversion.
#include "cue/cue_sheet.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "ape/container/ape_info.h"
#include "cue/cue_audio_file.h"
#include "cue/cue_embedded.h"

namespace cue {
namespace {

// Holds the one sheet loaded in the process: a C-allocated record for the host and the parsed
// document behind it. LoadCueSheet drops the old pair, installs an empty one, reads the bytes from
// a text sheet or an APE tag, parses them and copies the tracks into the record. The record points
// into the document, so both live and die together, until the next load or FreeCueSheet. Loading
// and freeing take the reader's lock.
CueSheet* g_sheet = nullptr;
std::unique_ptr<CueDocument> g_document;
TrackReallocator g_reallocator = nullptr;

// The caller holds the lock. Calling it with no sheet loaded does no harm.
void ReleaseSheet() {
  g_document.reset();
  if (!g_sheet) return;
  std::free(g_sheet->tracks);
  std::free(g_sheet);
  g_sheet = nullptr;
}

bool EndsWithCue(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".cue";
}

// The Cuesheet field of an APE file's tag, when `fileName` is an APE file.
bool ReadEmbeddedSheet(const std::string& fileName, CueSheetSource* source) {
  const std::u16string wide = CueSystemNameToWide(fileName);
  // False means "not an APE file", and the caller then reads the name as a text sheet.
  if (wide.empty() || wide.size() > kCueMaxAudioName) return false;
  int32_t error = 0;
  std::unique_ptr<ape::ApeInfo> info(new (std::nothrow) ape::ApeInfo(&error, wide.c_str()));
  if (!info || error != 0) return false;
  // From here the answer is true even without a Cuesheet field, so that the audio data is not read
  // as sheet text.
  source->embedded = true;
  if (!ReadEmbeddedCueSheet(info.get(), &source->bytes)) {
    source->result = kCueCannotOpen;
    source->message = "the APE file's tag holds no Cuesheet field";
    source->legacyMessage = "Could not open cuefile";
  }
  return true;
}

// One record of the host's model per track of the document, grown as the
// track array fills; a track that does not fit after a failed growth is left
// out, with the tracks after it.
void FillTracks(CueSheet* sheet, CueDocument* document, bool report) {
  const std::vector<CueTrackEntry>& tracks = document->tracks;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const CueTrackEntry& source = tracks[i];
    CueTrack& record = sheet->tracks[sheet->trackCount];
    // Memory gained by growing the array is not cleared, so each record is reset before use.
    record = CueTrack{};
    record.number = source.number;
    CopyCueText(record.title, source.title.c_str());
    CopyCueText(record.performer, source.performer.c_str());
    // A track ends where the next one's INDEX 01 starts, if both lie in the same file: a next
    // INDEX 01 at 05:12:30 gives 5, 12 and 30. Otherwise the end keeps its reset value.
    if (i + 1 < tracks.size()) {
      const CueTrackEntry& next = tracks[i + 1];
      if (next.index01 >= 0 && next.file == source.file) {
        const CuePosition& end = next.indexes[static_cast<size_t>(next.index01)].position;
        record.endMinutes = end.minutes;
        record.endSeconds = end.seconds;
        record.endFrames = end.frames;
      }
    }
    ++sheet->trackCount;
    // Growing as soon as the array is full keeps a free record ready for the next pass, so even a
    // last track that fills it asks for more.
    if (sheet->trackCount < sheet->capacity) continue;
    // Doubled in 64 bits so that it cannot wrap: a capacity of 2147483648 gives 4294967296, which
    // the check below turns down.
    const uint64_t doubled = uint64_t{sheet->capacity} * 2;
    void* grown = nullptr;
    if (doubled <= UINT32_MAX && doubled * sizeof(CueTrack) <= SIZE_MAX) {
      const size_t bytes = static_cast<size_t>(doubled) * sizeof(CueTrack);
      grown = g_reallocator ? g_reallocator(sheet->tracks, bytes) : std::realloc(sheet->tracks, bytes);
    }
    if (!grown) {
      if (report) std::fprintf(stderr, "Could not allocate memory for more tracks!\n");
      // The old array stays in use after a failed growth. If this was the last track nothing is
      // lost, so there is no warning.
      if (i + 1 < tracks.size())
        document->warnings.push_back({tracks[i + 1].line, "out of memory for more tracks: only the first " +
                                                              std::to_string(sheet->trackCount) + " are kept"});
      return;
    }
    sheet->tracks = static_cast<CueTrack*>(grown);
    sheet->capacity = static_cast<uint32_t>(doubled);
  }
}

}  // namespace

// Null brings back std::realloc. A replacement must return memory that std::free accepts, and must
// leave the old block intact when it returns null, because the sheet goes on using it.
void SetTrackReallocator(TrackReallocator reallocator) { g_reallocator = reallocator; }

// The slot shares the reader's lock, so that a load and the reading of
// the sheet it leaves are one step for every other thread.
std::unique_lock<std::recursive_mutex> LockCueSheets() { return LockCueReader(); }

// Takes no lock itself: hold LockCueSheets while using the result, since another load or a free
// releases it.
CueSheet* CurrentCueSheet() { return g_sheet; }

void FreeCueSheet() {
  auto lock = LockCueSheets();
  ReleaseSheet();
}

// Tries a name without the .cue ending as an APE file first, then as text. Every failure is told
// by the result and messages, with no bytes kept.
CueSheetSource ReadCueSheetSource(const char* fileName) {
  CueSheetSource source;
  const std::string name = fileName ? fileName : "";
  if (!EndsWithCue(name) && ReadEmbeddedSheet(name, &source)) return source;
  std::FILE* file = name.empty() ? nullptr : std::fopen(name.c_str(), "rb");
  if (!file) {
    source.result = kCueCannotOpen;
    source.message = std::string("cannot open the sheet: ") + std::strerror(errno);
    source.legacyMessage = "Could not open cuefile";
    return source;
  }
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    source.bytes.append(buffer, got);
    // Checked after each block, so at most one buffer beyond the limit is held in memory.
    if (source.bytes.size() > kMaxCueSheetBytes) {
      source.result = kCueScannerFailed;
      source.message = "the sheet is larger than 1 MiB";
      source.legacyMessage = "CUE sheet too large";
      break;
    }
  }
  // Skipped when the size limit has already set a result, so that its message stays. The stream
  // must be asked before it is closed.
  if (source.result == kCueLoaded && std::ferror(file)) {
    source.result = kCueScannerFailed;
    source.message = std::string("cannot read the sheet: ") + std::strerror(errno);
    source.legacyMessage = "input in flex scanner failed";
  }
  std::fclose(file);
  if (source.result != kCueLoaded) source.bytes.clear();
  return source;
}

// Drops the previous sheet even if this load fails. Except when the first allocations fail, a
// sheet is left in the slot on an error too, its document marked refused with the reason.
CueLoadResult LoadCueSheet(const char* fileName, CueLoadError* error, const CueLoadOptions& options) {
  auto lock = LockCueSheets();
  ReleaseSheet();
  if (error) *error = CueLoadError{};
  if (!fileName) fileName = "";

  auto* sheet = static_cast<CueSheet*>(std::calloc(1, sizeof(CueSheet)));
  auto* tracks = static_cast<CueTrack*>(std::calloc(kInitialTrackCapacity, sizeof(CueTrack)));
  std::unique_ptr<CueDocument> document(new (std::nothrow) CueDocument);
  if (!sheet || !tracks || !document) {
    std::free(sheet);
    std::free(tracks);
    if (options.report) std::fprintf(stderr, "Could not allocate memory for tracks\n");
    if (error) error->message = "Could not allocate memory for tracks";
    return kCueOutOfMemory;
  }
  sheet->trackCount = 0;
  sheet->capacity = kInitialTrackCapacity;
  sheet->tracks = tracks;
  sheet->fileName = "";
  // The file name serves as the title until the sheet supplies its own.
  CopyCueText(sheet->title, fileName);
  document->name = fileName;
  // Stays valid after parsing, which assigns into this same document object instead of replacing
  // it.
  sheet->document = document.get();
  g_sheet = sheet;
  g_document = std::move(document);

  CueSheetSource source = ReadCueSheetSource(fileName);
  if (source.result != kCueLoaded) {
    g_document->refused = true;
    g_document->embedded = source.embedded;
    g_document->error = {0, source.message};
    if (source.result == kCueCannotOpen) {
      if (options.report) std::fprintf(stderr, "Could not open cuefile %s\n", fileName);
    } else if (options.report) {
      std::fprintf(stderr, "%s\n", source.legacyMessage);
    }
    if (error) error->message = source.legacyMessage;
    return source.result;
  }

  try {
    *g_document = ReadCueDocument(source.bytes, fileName, source.embedded);
  } catch (const std::bad_alloc&) {
    *g_document = CueDocument{};
    g_document->name = fileName;
    g_document->refused = true;
    g_document->error = {0, "out of memory"};
  }
  const CueDocument& read = *g_document;
  if (read.hasTitle) CopyCueText(sheet->title, read.title.c_str());
  CopyCueText(sheet->performer, read.performer.c_str());
  // The host's one audio file: the first track's.
  if (!read.tracks.empty() && read.tracks[0].file >= 0 && !read.embedded) {
    const CueFileEntry& file = read.files[static_cast<size_t>(read.tracks[0].file)];
    // Borrowed from the document, so its file list must not change while the sheet is in use.
    sheet->fileName = file.name.c_str();
    CopyCueText(sheet->fileType, file.type.c_str());
  }
  FillTracks(sheet, g_document.get(), options.report);

  // Checked only after the tracks are copied, so a refused sheet still shows the host whatever
  // tracks its document holds.
  if (read.refused) {
    if (options.report) std::fprintf(stderr, "%s\n", read.Where(read.error).c_str());
    if (error) {
      error->line = read.error.line;
      error->message = read.error.message.c_str();
    }
    return kCueSyntaxError;
  }
  return kCueLoaded;
}

}  // namespace cue
