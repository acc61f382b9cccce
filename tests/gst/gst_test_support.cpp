/*
 * Runs the plug-in and gathers what comes out into one RunResult: PCM, caps, warnings, the first
 * error, tags and contents table. One runner plays a pipeline description through an appsink and
 * follows its bus until end of stream, an error or a timeout. The other pushes bytes through a
 * harness in chunks, then drains buffers, events and messages in turn. Both set up GStreamer first
 * and share the same buffer and message handling, so tests can compare the two results directly.
 */
#include "gst_test_support.h"

#include <gst/app/gstappsink.h>
#include <gst/check/gstharness.h>

#include <cstdlib>
#include <mutex>

namespace gst_test {

void InitGstreamer() {
  // The environment has to be set before gst_init, which reads it when it loads the registry;
  // call_once lets every runner call this freely.
  static std::once_flag once;
  std::call_once(once, [] {
    // The _1_0 names win over the plain ones: set both.
    for (const char* name : {"GST_PLUGIN_PATH", "GST_PLUGIN_PATH_1_0"}) g_setenv(name, GST_APE_PLUGIN_DIR, TRUE);
    for (const char* name : {"GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0"})
      g_setenv(name, GST_SYSTEM_PLUGIN_DIR, TRUE);
    for (const char* name : {"GST_REGISTRY", "GST_REGISTRY_1_0"}) g_setenv(name, GST_TEST_REGISTRY, TRUE);
    // Scanned here: a sanitizer build's plug-in cannot be loaded by the
    // system's scanner helper.
    g_setenv("GST_REGISTRY_FORK", "no", TRUE);
    gst_init(nullptr, nullptr);
  });
}

// The result owns one reference each to the tags and the contents table. A move must clear them in
// the source, or both destructors would release the same objects.
RunResult::RunResult(RunResult&& other) noexcept
    : pcm(std::move(other.pcm)),
      caps(std::move(other.caps)),
      warnings(std::move(other.warnings)),
      error(std::move(other.error)),
      errorDomain(std::move(other.errorDomain)),
      eos(other.eos),
      timedOut(other.timedOut),
      tags(other.tags),
      toc(other.toc),
      firstPts(other.firstPts) {
  other.tags = nullptr;
  other.toc = nullptr;
}

RunResult::~RunResult() {
  if (tags) gst_tag_list_unref(tags);
  if (toc) gst_toc_unref(toc);
}

namespace {

void AppendBuffer(RunResult* result, GstBuffer* buffer) {
  // Keeps the first valid timestamp, which need not be on the first buffer.
  if (result->firstPts == GST_CLOCK_TIME_NONE && GST_BUFFER_PTS_IS_VALID(buffer)) result->firstPts = GST_BUFFER_PTS(buffer);
  GstMapInfo map;
  // A buffer that cannot be mapped adds nothing, so it shows up as missing PCM.
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  result->pcm.insert(result->pcm.end(), map.data, map.data + map.size);
  gst_buffer_unmap(buffer, &map);
}

std::string ErrorDomain(const GError* error) {
  if (error->domain == GST_STREAM_ERROR) {
    switch (error->code) {
      case GST_STREAM_ERROR_WRONG_TYPE: return "stream/wrong-type";
      case GST_STREAM_ERROR_DEMUX: return "stream/demux";
      case GST_STREAM_ERROR_DECODE: return "stream/decode";
      case GST_STREAM_ERROR_TYPE_NOT_FOUND: return "stream/type-not-found";
      case GST_STREAM_ERROR_CODEC_NOT_FOUND: return "stream/codec-not-found";
      default: return "stream/" + std::to_string(error->code);
    }
  }
  // Errors outside the stream domain are written as the domain's registered name and the code.
  return std::string(g_quark_to_string(error->domain)) + "/" + std::to_string(error->code);
}

// Takes one bus message into `result`; true when the run is over.
bool TakeMessage(RunResult* result, GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
      result->eos = true;
      return true;
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      // The first error wins, since elements further up often post a general one as a consequence.
      if (result->error.empty()) {
        result->error = error->message;
        result->errorDomain = ErrorDomain(error);
      }
      g_error_free(error);
      return true;
    }
    case GST_MESSAGE_WARNING: {
      GError* error = nullptr;
      gst_message_parse_warning(message, &error, nullptr);
      result->warnings.push_back(error->message);
      g_error_free(error);
      return false;
    }
    case GST_MESSAGE_TAG: {
      GstTagList* tags = nullptr;
      gst_message_parse_tag(message, &tags);
      // Parsing a tag message hands over a new list. The first is kept as it is; later ones are
      // merged, newer values replacing older, and then released.
      if (!result->tags) {
        result->tags = tags;
      } else {
        gst_tag_list_insert(result->tags, tags, GST_TAG_MERGE_REPLACE);
        gst_tag_list_unref(tags);
      }
      return false;
    }
    case GST_MESSAGE_TOC: {
      GstToc* toc = nullptr;
      gst_message_parse_toc(message, &toc, nullptr);
      // Only the latest contents table is kept, so the earlier reference is released first.
      if (result->toc) gst_toc_unref(result->toc);
      result->toc = toc;
      return false;
    }
    default:
      return false;
  }
}

// Applies to each wait for a message, not to the whole run.
constexpr GstClockTime kTimeLimit = 60 * GST_SECOND;

}  // namespace

RunResult RunPipeline(const std::string& description) {
  InitGstreamer();
  RunResult result;
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  // The parser can return a pipeline together with an error; that counts as a failure too, and
  // both are released.
  if (!pipeline || error) {
    result.error = error ? error->message : "cannot make the pipeline";
    if (error) g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    return result;
  }
  // The description must name its appsink "out"; the lookup returns a reference that is released
  // at the end.
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  GstAppSinkCallbacks callbacks = {};
  // Called on the streaming thread while the loop below handles the bus. It touches only pcm and
  // firstPts, which the message handling leaves alone, so no lock is used.
  callbacks.new_sample = [](GstAppSink* appsink, gpointer user) -> GstFlowReturn {
    GstSample* sample = gst_app_sink_pull_sample(appsink);
    if (!sample) return GST_FLOW_ERROR;
    // The buffer belongs to the sample, so its bytes are copied before the sample is released.
    AppendBuffer(static_cast<RunResult*>(user), gst_sample_get_buffer(sample));
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  };
  // Without this the sink would wait for the clock and play in real time.
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &result, nullptr);

  GstBus* bus = gst_element_get_bus(pipeline);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  for (;;) {
    GstMessage* message = gst_bus_timed_pop(bus, kTimeLimit);
    if (!message) {
      result.timedOut = true;
      break;
    }
    bool done = TakeMessage(&result, message);
    gst_message_unref(message);
    if (done) break;
  }
  // Read before the pipeline stops, as pads lose their caps when they are deactivated.
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
    gchar* text = gst_caps_to_string(caps);
    result.caps = text;
    g_free(text);
    gst_caps_unref(caps);
  }
  gst_object_unref(pad);
  // Stops the streaming threads, so the callback can no longer write to the result; elements must
  // also be in this state before their last reference goes.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  // Messages posted while stopping (none expected) are dropped with the bus.
  gst_object_unref(bus);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return result;
}

// The chunk must be above zero or the loop never advances. 10000 bytes in chunks of 4093 go in as
// 4093, 4093 and 1814.
RunResult RunHarness(const std::vector<uint8_t>& bytes, size_t chunk) {
  InitGstreamer();
  RunResult result;
  GstHarness* h = gst_harness_new_parse("apeparse ! apedec");
  GstBus* bus = gst_bus_new();
  // The harness has no pipeline to collect messages, so the elements get a bus of their own for
  // errors and warnings.
  gst_element_set_bus(h->element, bus);
  gst_harness_set_src_caps_str(h, "application/x-ape");
  GstFlowReturn flow = GST_FLOW_OK;
  for (size_t at = 0; at < bytes.size() && flow == GST_FLOW_OK; at += chunk) {
    const size_t size = std::min(chunk, bytes.size() - at);
    flow = gst_harness_push(h, gst_buffer_new_memdup(bytes.data() + at, size));
  }
  // End of stream follows only if every push was accepted, so a refused stream is not closed as if
  // it were complete.
  if (flow == GST_FLOW_OK) gst_harness_push_event(h, gst_event_new_eos());
  while (GstBuffer* buffer = gst_harness_try_pull(h)) {
    AppendBuffer(&result, buffer);
    gst_buffer_unref(buffer);
  }
  // EOS and tags arrive as events (no sink here posts them as messages).
  while (GstEvent* event = gst_harness_try_pull_event(h)) {
    if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) result.eos = true;
    if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
      GstTagList* tags = nullptr;
      gst_event_parse_tag(event, &tags);
      // A tag event lends its list, unlike a tag message, so the first one is copied before the
      // event is released.
      if (!result.tags)
        result.tags = gst_tag_list_copy(tags);
      else
        gst_tag_list_insert(result.tags, tags, GST_TAG_MERGE_REPLACE);
    }
    gst_event_unref(event);
  }
  // The return value is ignored to empty the bus: warnings behind an error are still collected.
  while (GstMessage* message = gst_bus_pop(bus)) {
    TakeMessage(&result, message);
    gst_message_unref(message);
  }
  // If a push failed without an error message, the flow's name stands in, so the failure is not
  // lost.
  if (flow != GST_FLOW_OK && result.error.empty()) result.error = gst_flow_get_name(flow);
  if (GstCaps* caps = gst_pad_get_current_caps(h->sinkpad)) {
    gchar* text = gst_caps_to_string(caps);
    result.caps = text;
    g_free(text);
    gst_caps_unref(caps);
  }
  gst_element_set_bus(h->element, nullptr);
  gst_object_unref(bus);
  gst_harness_teardown(h);
  return result;
}

// A missing list and a missing tag both give an empty string. The value found is an allocated copy
// and is freed here.
std::string TagString(const GstTagList* tags, const char* tag) {
  gchar* value = nullptr;
  if (!tags || !gst_tag_list_get_string(tags, tag, &value)) return "";
  std::string text = value;
  g_free(value);
  return text;
}

}  // namespace gst_test
