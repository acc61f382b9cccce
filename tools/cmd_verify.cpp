// apetool verify FILE...
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ape/codec/ape_decode.h"
#include "ape/codec/progress_bar.h"
#include "ape/codec/thread_count.h"
#include "tools/command.h"
#include "tools/thread_option.h"

namespace {

const char kUsage[] =
    "usage: apetool verify [-j N] FILE...\n\n"
    "Decodes every frame of each APE file and checks it against its stored\n"
    "CRC. Prints one line per file: the frames checked and the frames failed.\n"
    "Exit status 0 only when every frame of every file passes; 2 when frames\n"
    "failed; 1 when a file cannot be read as an APE file.\n"
    "-j N checks frames on N threads (default: the processor count; 0: the\n"
    "default).\n";

int RunVerify(int argc, char** argv) {
  std::vector<const char*> files;
  int32_t threads = ape::DefaultThreadCount();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    bool threadsOk = true;
    if (apetool::ReadThreadOption("verify", argc, argv, &i, &threads, &threadsOk)) {
      if (!threadsOk) return 1;
      continue;
    }
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "apetool verify: unknown option '%s' (see apetool verify --help)\n", argv[i]);
      return 1;
    }
    files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "apetool verify: expected one or more FILEs (see apetool verify --help)\n");
    return 1;
  }
  int status = 0;
  for (const char* file : files) {
    ape::ProgressBar bar(std::string("verifying ") + file);
    const ape::JobResult result = ape::VerifyApeFile(
        file, [&bar](int64_t done, int64_t total) { bar.Update(done, total); }, threads);
    bar.Finish();
    if (result.status == ape::kJobError) {
      std::fprintf(stderr, "apetool verify: %s\n", result.message.c_str());
      std::printf("%s: error\n", file);
      status = 1;
      continue;
    }
    std::printf("%s: %d %s checked, %d failed\n", file, result.framesChecked,
                result.framesChecked == 1 ? "frame" : "frames", result.framesFailed);
    for (int32_t frame : result.failedFrames) {
      std::fprintf(stderr, "apetool verify: %s: frame %d failed its check\n", file, frame);
    }
    if (result.status == ape::kJobFramesFailed && status == 0) status = 2;
  }
  return status;
}

apetool::CommandRegistrar reg("verify", "check every frame of APE files against their CRCs", RunVerify);

}  // namespace
