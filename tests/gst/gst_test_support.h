#pragma once
// Running the plug-in in tests: GStreamer set up from the build folder alone
// (the plug-in folder, a registry of its own), pipelines ending in an
// appsink, and apeparse ! apedec fed through a GstHarness.
#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gst_test {

// Points GStreamer at the build's plug-in folder and a registry file in the
// build folder (never the user's), then initialises it. Idempotent.
void InitGstreamer();

struct RunResult {
  std::vector<uint8_t> pcm;           // every buffer the sink received
  std::string caps;                   // the sink's caps, as text
  std::vector<std::string> warnings;  // texts of WARNING messages
  std::string error;                  // the first ERROR message's text ("" when none)
  std::string errorDomain;            // its domain and code, "stream/wrong-type"
  bool eos = false;
  bool timedOut = false;
  GstTagList* tags = nullptr;         // every tag message merged (owned)
  GstToc* toc = nullptr;              // the last TOC message's (owned)
  GstClockTime firstPts = GST_CLOCK_TIME_NONE;

  RunResult() = default;
  RunResult(const RunResult&) = delete;
  RunResult& operator=(const RunResult&) = delete;
  RunResult(RunResult&& other) noexcept;
  ~RunResult();
};

// Runs `description` (with an appsink named "out") to its end, an error or
// a time limit.
RunResult RunPipeline(const std::string& description);

// Pushes `bytes` into "apeparse ! apedec" in pieces of `chunk` bytes (a
// stream read in order: no size, no seeking), then EOS.
RunResult RunHarness(const std::vector<uint8_t>& bytes, size_t chunk);

// The tag's string value, "" when absent.
std::string TagString(const GstTagList* tags, const char* tag);

}  // namespace gst_test
