// apetool decode INPUT.ape OUTPUT.wav
#include <cstdio>
#include <cstring>

#include "ape/codec/ape_decode.h"
#include "ape/codec/cue_decode.h"
#include "ape/codec/progress_bar.h"
#include "ape/codec/thread_count.h"
#include "tools/command.h"
#include "tools/thread_option.h"

namespace {

const char kUsage[] =
    "usage: apetool decode [-j N] INPUT.ape OUTPUT.wav\n"
    "       apetool decode 'SHEET.cue|N' OUTPUT.wav\n\n"
    "Restores the WAV file an APE file was made from, byte for byte: its WAV\n"
    "header (or a canonical one when none was stored), the samples and any\n"
    "trailing data. OUTPUT may be - for standard output; a named OUTPUT is\n"
    "replaced only when the new file is complete. Frames that fail their check\n"
    "are written as silence and listed on standard error.\n"
    "With a CUE sheet, writes track N of the sheet's audio file (N = 0 or no\n"
    "'|N': the whole file) with a canonical WAV header for the track.\n"
    "-j N decodes frames on N threads (default: the processor count; 0: the\n"
    "default); the output is the same whatever N.\n"
    "Exit status 0; 2 when frames failed their check; 1 on any other error.\n";

int RunDecode(int argc, char** argv) {
  const char* positional[2] = {nullptr, nullptr};
  int count = 0;
  int32_t threads = ape::DefaultThreadCount();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    bool threadsOk = true;
    if (apetool::ReadThreadOption("decode", argc, argv, &i, &threads, &threadsOk)) {
      if (!threadsOk) return 1;
      continue;
    }
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "apetool decode: unknown option '%s' (see apetool decode --help)\n", argv[i]);
      return 1;
    }
    if (count == 2) {
      std::fprintf(stderr, "apetool decode: too many arguments (see apetool decode --help)\n");
      return 1;
    }
    positional[count++] = argv[i];
  }
  if (count != 2) {
    std::fprintf(stderr, "apetool decode: expected INPUT.ape OUTPUT.wav (see apetool decode --help)\n");
    return 1;
  }
  ape::ProgressBar bar("decoding");
  auto progress = [&bar](int64_t done, int64_t total) { bar.Update(done, total); };
  const ape::JobResult result = ape::IsCueAddress(positional[0])
                                    ? ape::DecodeCueTrack(positional[0], positional[1], progress)
                                    : ape::DecodeApeFile(positional[0], positional[1], progress, threads);
  bar.Finish();
  if (result.status == ape::kJobError) {
    std::fprintf(stderr, "apetool decode: %s\n", result.message.c_str());
    return 1;
  }
  for (int32_t frame : result.failedFrames) {
    std::fprintf(stderr, "apetool decode: %s: frame %d failed its check (written as silence)\n", positional[0],
                 frame);
  }
  if (result.framesFailed > static_cast<int32_t>(result.failedFrames.size())) {
    std::fprintf(stderr, "apetool decode: %s: %d frames failed in all\n", positional[0], result.framesFailed);
  }
  return result.status;
}

apetool::CommandRegistrar reg("decode", "restore the WAV file an APE file was made from", RunDecode);

}  // namespace
