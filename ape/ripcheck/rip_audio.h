#pragma once
// One audio file of a rip, in any format apetool reads (APE, WAV, FLAC,
// WavPack, AIFF, ...): its length is known once it is open, before any of
// it is decoded, and its frames can be streamed as often as asked (a second
// pass for the offset search). Only CD audio is taken: 16-bit stereo at
// 44.1 kHz.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ape {

class RipAudioFile {
 public:
  // Frames in order, in runs of any length (4 bytes a frame).
  using Take = std::function<void(const uint8_t* pcm, int64_t frames)>;

  // nullptr with the reason, naming the file, when it cannot be read or is
  // not CD audio. `threads` > 1 decodes an APE file's frames in parallel.
  static std::unique_ptr<RipAudioFile> Open(const std::string& path, int32_t threads, std::string* error);
  virtual ~RipAudioFile() = default;

  const std::string& Path() const { return path_; }
  int64_t Frames() const { return frames_; }

  // Streams every frame. False with the reason when the file cannot be read
  // to its end or does not hold the frames it announced. Frames an APE
  // decoder could not decode come as silence, each told in *damage.
  virtual bool Stream(const Take& take, std::string* error, std::vector<std::string>* damage) = 0;

 protected:
  std::string path_;
  int64_t frames_ = 0;
};

// Why audio of this format is not CD audio, or "" when it is.
std::string WhyNotCdAudio(int32_t channels, int32_t bitsPerSample, int32_t sampleRate);

}  // namespace ape
