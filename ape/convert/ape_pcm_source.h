#pragma once
// The PCM of an APE file, decoded through the library, as a PcmSource: for
// jobs that read an APE file's audio as they read any other format's
// (loudness, rip checksums). A frame that fails comes as the silence it
// decodes to, as does the audio of a file cut short; Damage() tells them.
#include <cstdint>
#include <memory>
#include <string>

#include "ape/ape.h"
#include "ape/codec/job_result.h"
#include "ape/convert/pcm_source.h"

namespace ape {

class ApePcmSource final : public PcmSource {
 public:
  // Opens `path` (as given on the command line), its tags unread, decoding
  // on up to `threads` threads. nullptr with the library's reason, naming
  // the file, when it is no APE file or no decoder reads it.
  static std::unique_ptr<ApePcmSource> Open(const std::string& path, int32_t threads, std::string* error);

  int64_t Read(uint8_t* out, int64_t blocks) override;
  bool Seek(int64_t block) override;

  // What was found wrong so far, as the decoding jobs report it: the frames
  // that failed and the bytes missing from a file cut short, with the frame
  // layout DescribeProblems needs; status kJobFramesFailed when there is
  // any, else kJobOk.
  JobResult Damage();

 private:
  struct Close {
    void operator()(ape_decoder* decoder) const { ape_decoder_close(decoder); }
  };
  ApePcmSource() = default;

  std::string path_;
  std::unique_ptr<ape_decoder, Close> decoder_;
  ape_stream_info info_{};
  JobResult damage_;
};

}  // namespace ape
