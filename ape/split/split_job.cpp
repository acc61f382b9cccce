/*
 * Splits an album into one APE or WAV file per audio track, in two passes. SplitAlbum first builds
 * all output paths and tests each one along with its track, and a single refusal ends the job
 * before any track is written. Only then does RunBatch run WriteTrack for each plan, where a
 * TrackReader pulls PCM chunks from the track's decoder and hands them to a WAV output or a
 * Compressor. Parallel WriteTrack calls share the album, plans and options read-only; stream,
 * reader and buffer belong to each call.
 */
#include "ape/split/split_job.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ape/codec/batch.h"
#include "ape/codec/file_system.h"
#include "ape/container/ape_tag.h"
#include "ape/container/ape_tag_writer.h"
#include "ape/container/error_code.h"
#include "ape/container/text_convert.h"
#include "ape/container/wave_format.h"
#include "ape/decoder/frame_decompressor.h"
#include "ape/encoder/compress_error.h"
#include "ape/encoder/compressor.h"
#include "ape/output/output_file.h"
#include "ape/split/album.h"
#include "ape/split/track_tags.h"
#include "ape/split/wav_info.h"

namespace ape {
namespace {
constexpr int32_t kChunkBlocks = 10240;

// Folds ASCII letters only, so that "Intro.ape" and "intro.ape" count as one file, as they do on
// file systems that ignore case. Other UTF-8 bytes are compared as they are.
std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// A track's PCM, read in chunks; a frame that cannot be decoded comes out
// as silence of its length and is counted.
class TrackReader {
 public:
  // The reader borrows the stream and its decoder, so the stream must outlive it. Valid() has to
  // be checked before Read, which divides by blocksPerFrame_.
  explicit TrackReader(cue::CueTrackStream* stream) : stream_(stream), decoder_(stream->decompressor.get()) {
    total_ = static_cast<int32_t>(decoder_->GetInfo(InfoId::DecodeTotalBlocks));
    blocksPerFrame_ = static_cast<int32_t>(decoder_->GetInfo(InfoId::BlocksPerFrame));
    // The track's first block within the audio file. Positions in this class count from the
    // track's start, and adding start_ gives the place from which frame numbers are worked out.
    start_ = std::max(stream->range.startBlock, 0);
    // Null when the decoder is not a FrameDecompressor. That decides both how Read treats a
    // failure and whose failure counts Report uses.
    frames_ = dynamic_cast<FrameDecompressor*>(decoder_);
  }

  bool Valid() const { return stream_->blockAlign > 0 && blocksPerFrame_ > 0 && total_ >= 0; }
  int32_t TotalBlocks() const { return total_; }

  // Up to `blocks` blocks into `buffer`; 0 at the end, -1 on a failure
  // that stops the track (*error says why).
  int32_t Read(uint8_t* buffer, int32_t blocks, std::string* error) {
    blocks = std::min(blocks, total_ - pos_);
    if (blocks <= 0) return 0;
    // Silence still owed from an earlier failure goes out before the decoder is asked again; Read
    // has already moved the decoder to silenceUntil_, unless the track ends there.
    if (silenceUntil_ > pos_) return Silence(buffer, std::min(blocks, silenceUntil_ - pos_));
    int32_t got = 0;
    const int32_t code = decoder_->GetData(buffer, blocks, &got);
    // Blocks that come with a checksum error are still delivered, and pos_ moves on by what was
    // really returned.
    if (code == ErrorCode::Success || code == ErrorCode::InvalidChecksum) {
      // Success without blocks before the track's end would look like a normal end to the caller,
      // so it is made a failure.
      if (got <= 0) {
        *error = "decoding stopped early";
        return -1;
      }
      pos_ += got;
      return got;
    }
    if (frames_ != nullptr) {
      *error = "decoding failed (error " + std::to_string(code) + ")";
      return -1;
    }
    // The older decoder refuses a frame: silence to the end of that frame,
    // then on at the next frame it can start.
    int32_t cursor = pos_;
    // Example with 1000 blocks per frame, start_ 2500 and pos_ 300: absolute block 2800 lies in
    // frame 2, which ends at 3000, or 500 within the track. If Seek(500) works, 200 blocks of
    // silence are due; if not, frame 3 is noted too and the next try is at 1500. The end is capped
    // at total_, where no seek is made.
    do {
      const int64_t absolute = static_cast<int64_t>(cursor) + start_;
      NoteFailure(static_cast<int32_t>(absolute / blocksPerFrame_));
      const int64_t frameEnd = (absolute / blocksPerFrame_ + 1) * blocksPerFrame_ - start_;
      cursor = static_cast<int32_t>(std::min<int64_t>(frameEnd, total_));
    } while (cursor < total_ && decoder_->Seek(cursor) != ErrorCode::Success);
    silenceUntil_ = cursor;
    return Silence(buffer, std::min(blocks, silenceUntil_ - pos_));
  }

  // Call this after the last Read, when the counts are complete. Failed frames change the status
  // but not the file's existence: the track is kept, with its length intact.
  void Report(JobResult* result) const {
    if (frames_ != nullptr) {
      result->framesFailed = frames_->FailedFrameCount();
      result->failedFrames = frames_->FailedFrames();
    } else {
      result->framesFailed = failed_;
      result->failedFrames = failedFrames_;
    }
    if (result->framesFailed > 0) result->status = kJobFramesFailed;
  }

 private:
  int32_t Silence(uint8_t* buffer, int32_t blocks) {
    // 8-bit PCM is unsigned with its middle at 0x80; wider samples are signed, so their silence is
    // zero bytes.
    std::fill(buffer, buffer + static_cast<size_t>(blocks) * stream_->blockAlign,
              static_cast<uint8_t>(stream_->bitsPerSample == 8 ? 0x80 : 0));
    pos_ += blocks;
    return blocks;
  }
  void NoteFailure(int32_t frame) {
    if (!failedFrames_.empty() && failedFrames_.back() == frame) return;
    // The count goes on after the list is full, so failed_ may be larger than
    // failedFrames_.size().
    ++failed_;
    if (failedFrames_.size() < FrameDecompressor::kMaxListedFailures) failedFrames_.push_back(frame);
  }

  cue::CueTrackStream* stream_;
  Decompressor* decoder_;
  FrameDecompressor* frames_ = nullptr;
  int32_t total_ = 0, blocksPerFrame_ = 0, start_ = 0;
  int32_t pos_ = 0;           // blocks of the track delivered
  int32_t silenceUntil_ = 0;  // silence is due up to here
  int32_t failed_ = 0;
  std::vector<int32_t> failedFrames_;
};

// Points into Album::tracks, so the album must outlive the plans and its track vector must not
// change once they are made.
struct Planned {
  const AlbumTrack* track = nullptr;
  std::string path;
};

// Values are passed with their length rather than as C strings. If the tag cannot be built the
// bytes come back empty, and WriteTrack goes by the error text to stop.
std::vector<uint8_t> ApeTagBytes(const std::vector<std::pair<std::string, std::string>>& items, std::string* error) {
  ApeTag table(nullptr);
  for (const auto& [name, value] : items) {
    table.StoreField(Utf8ToWide(name.c_str()).get(), value.data(), static_cast<int32_t>(value.size()),
                     TagItemType::Text);
  }
  std::vector<uint8_t> bytes;
  if (!BuildApeTag(table, &bytes, error)) bytes.clear();
  return bytes;
}

// Accepts 1000, 2000, 3000, 4000 and 5000. The range test is needed as well as the remainder,
// since 0 and 6000 are also multiples of 1000.
bool IsEncoderLevel(int32_t level) { return level >= 1000 && level <= 5000 && level % 1000 == 0; }

JobResult WriteTrack(const Album& album, const Planned& plan, int32_t audioTracks, const SplitOptions& options) {
  cue::CueTrackStream stream;
  std::string why;
  if (OpenAlbumTrack(album, *plan.track, &stream, &why) != cue::kCueTrackOk) {
    return JobError(why.empty() ? "cannot open the track" : why);
  }
  TrackReader reader(&stream);
  if (!reader.Valid()) return JobError("malformed APE header");
  const OutputPolicy policy{options.force, options.format == SplitFormat::Ape};
  // SplitAlbum checked this path earlier but passed only the sheet as a source; here the track's
  // audio file name is known and is passed instead. The target may also have changed since then.
  why = CheckOutputTarget(plan.path, policy, {stream.range.audioFileName});
  if (!why.empty()) return JobError(why);

  const int32_t total = reader.TotalBlocks();
  // Widened before the multiplication, since blocks times block size can exceed 32 bits.
  const int64_t pcmBytes = int64_t{total} * stream.blockAlign;
  WaveFormatEx format;
  FillWaveFormatEx(&format, stream.sampleRate, stream.bitsPerSample, stream.channels);
  std::vector<uint8_t> buffer(static_cast<size_t>(kChunkBlocks) * static_cast<size_t>(stream.blockAlign));
  JobResult result;
  result.audioBlocks = total;
  result.sampleRate = stream.sampleRate;

  if (options.format == SplitFormat::Wav) {
    std::unique_ptr<OutputFile> out = OpenOutput(plan.path, policy, &why);
    if (!out) return JobError(why);
    const std::vector<uint8_t> header = WavHeaderWithInfo(format, static_cast<uint32_t>(pcmBytes),
                                                          TrackInfoTexts(album, *plan.track, audioTracks));
    if (!out->Write(header.data(), header.size())) return JobError(out->Error());
    for (;;) {
      const int32_t got = reader.Read(buffer.data(), kChunkBlocks, &why);
      if (got < 0) return JobError(why);
      if (got == 0) break;
      if (!out->Write(buffer.data(), static_cast<size_t>(got) * stream.blockAlign)) return JobError(out->Error());
    }
    const uint8_t pad = 0;
    // RIFF chunks are padded to an even length: 11025 blocks of 8-bit mono make 11025 bytes and
    // need one more.
    if (pcmBytes % 2 == 1 && !out->Write(&pad, 1)) return JobError(out->Error());
    // Commit comes last, so each earlier error return leaves the output uncommitted.
    if (!out->Commit()) return JobError(out->Error());
    reader.Report(&result);
    return result;
  }

  std::string tagError;
  // The tag is built before the compressor starts, so a tag that cannot be made stops the track
  // before any encoding.
  const std::vector<uint8_t> tag = ApeTagBytes(TrackTagItems(album, *plan.track, audioTracks), &tagError);
  if (!tagError.empty()) return JobError(tagError);
  EncoderOptions encoding;
  const auto sourceLevel = static_cast<int32_t>(stream.decompressor->GetInfo(InfoId::CompressionLevel));
  // An explicit level wins, then the source's own level if the encoder offers it, else 2000. A
  // source at 2500 with no level given is thus written at 2000.
  encoding.compressionLevel = options.level != 0 ? options.level : (IsEncoderLevel(sourceLevel) ? sourceLevel : 2000);
  Compressor compressor;
  compressor.SetReplaceExisting(options.force);
  int32_t code = compressor.Start(plan.path.c_str(), &format, pcmBytes, encoding, nullptr, -1);
  // The output file's own message, when there is one, says more than the encoder's code and is
  // preferred.
  auto failed = [&compressor](int32_t c) {
    return JobError(!compressor.OutputError().empty() ? compressor.OutputError()
                                                    : std::string("encoding failed: ") + CompressErrorText(c));
  };
  if (code != 0) return failed(code);
  for (;;) {
    const int32_t got = reader.Read(buffer.data(), kChunkBlocks, &why);
    if (got < 0) return JobError(why);
    if (got == 0) break;
    code = compressor.AddData(buffer.data(), got * stream.blockAlign);
    if (code != 0) return failed(code);
  }
  // The tag goes in with the final call, after the last audio data; a read failure in the loop
  // returns without reaching it.
  code = compressor.Finish(tag.empty() ? nullptr : tag.data(), static_cast<int32_t>(tag.size()), 0);
  if (code != 0) return failed(code);
  reader.Report(&result);
  return result;
}

}  // namespace

JobResult SplitAlbum(const std::string& sheet, const SplitOptions& options,
                     const std::function<void(const SplitTrackReport&)>& report) {
  // Template and level are checked first because they need no file access.
  if (const std::string problem = CheckTrackNameTemplate(options.nameTemplate); !problem.empty()) {
    return JobError(problem);
  }
  if (options.level != 0 && !IsEncoderLevel(options.level)) {
    return JobError("invalid level " + std::to_string(options.level) + " (1000, 2000, 3000, 4000 or 5000)");
  }
  Album album;
  std::string why;
  if (!LoadAlbum(sheet, &album, &why)) return JobError(why);

  std::string folder = options.outputDir.empty() ? cue::CueSheetDirectory(sheet) : options.outputDir;
  // Either separator counts as an end, so "out" becomes "out/" while "out\" stays. An empty folder
  // stays empty, as adding '/' would turn a relative path into one at the root.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  const char* extension = options.format == SplitFormat::Ape ? ".ape" : ".wav";

  std::vector<Planned> plans;
  // The total of "n/total": the last audio track's number, so that a data
  // track among them does not leave a number above the total.
  int32_t audioTracks = 0;
  for (const AlbumTrack& track : album.tracks) {
    if (track.audio) audioTracks = std::max(audioTracks, track.number);
  }
  for (const AlbumTrack& track : album.tracks) {
    if (!track.audio) continue;
    // One unplayable audio track refuses the whole job at once, without a call to report; data
    // tracks were skipped above and cannot cause this.
    if (!track.problem.empty()) return JobError("track " + std::to_string(track.number) + ": " + track.problem);
    TrackNameFields fields;
    fields.number = track.number;
    fields.title = track.title;
    fields.performer = track.performer.empty() ? album.performer : track.performer;
    fields.album = album.title;
    fields.year = album.date;
    fields.genre = album.genre;
    plans.push_back({&track, folder + ExpandTrackName(options.nameTemplate, fields) + extension});
  }
  if (plans.empty()) return JobError(sheet + ": the sheet has no audio tracks");

  // A missing output folder is made; then every output is checked before
  // any is written.
  if (!options.outputDir.empty()) {
    if (const std::string made = MakeFolders(options.outputDir); !made.empty()) return JobError(made);
  }
  JobResult refusal;
  const OutputPolicy policy{options.force, options.format == SplitFormat::Ape};
  // The loop goes on after a refusal so that one run reports all refused tracks. When names clash,
  // the later track of the pair carries the message.
  for (size_t i = 0; i < plans.size(); ++i) {
    std::string problem;
    for (size_t j = 0; j < i && problem.empty(); ++j) {
      if (Folded(plans[j].path) == Folded(plans[i].path)) {
        problem = "tracks " + std::to_string(plans[j].track->number) + " and " +
                  std::to_string(plans[i].track->number) + " would both be written to " + plans[i].path +
                  " (give --name a template that tells them apart)";
      }
    }
    if (problem.empty()) problem = CheckOutputTarget(plans[i].path, policy, {sheet});
    if (problem.empty()) {
      // The track must open and hold audio: a sheet that does not fit its
      // audio file is found here, not after the first tracks are written.
      // Nothing is decoded for that.
      cue::CueTrackStream stream;
      if (OpenAlbumTrack(album, *plans[i].track, &stream, &problem, false) != cue::kCueTrackOk) {
        if (problem.empty()) problem = "cannot open the track";
      } else if (stream.decompressor->GetInfo(InfoId::DecodeTotalBlocks) <= 0) {
        problem = "the track starts at or after the end of " + stream.audioFile + " (the sheet does not fit its audio)";
      }
    }
    if (!problem.empty()) {
      SplitTrackReport line{plans[i].track->position, plans[i].track->number, plans[i].path, JobError(problem)};
      report(line);
      // Only the status is used below, so keeping just the last refusal is enough. In a refused
      // job, report has been called for the refused tracks alone.
      refusal = line.result;
    }
  }
  if (refusal.status != kJobOk) {
    JobResult result = JobError("nothing was written");
    result.notes = album.warnings;
    return result;
  }

  int status = kJobOk;
  // A thread count below 1 is raised to 1. The second function changes status and calls report
  // without a lock, which relies on its running on the calling thread, as the header promises for
  // report.
  RunBatch(
      plans.size(), std::max<int32_t>(options.threads, 1),
      [&](size_t i) { return WriteTrack(album, plans[i], audioTracks, options); },
      [&](size_t i, JobResult& result) {
        status = WorstStatus(status, result.status);
        report({plans[i].track->position, plans[i].track->number, plans[i].path, result});
      });
  JobResult result;
  result.status = status;
  result.notes = album.warnings;
  if (status == kJobError) result.message = "some tracks were not written";
  return result;
}

}  // namespace ape
