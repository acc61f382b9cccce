// The GStreamer elements over arbitrary bytes: apeparse ! apedec fed as a
// stream read in order, in pieces whose size the first byte picks, and the
// tag and embedded-sheet conversions over the tag the library reads from
// the same bytes. Nothing may crash, hang or grow without bound.
#include <ape/ape.h>
#include <gst/check/gstharness.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
#include "gst_ape_dec.h"
#include "gst_ape_parse.h"
#include "gst_ape_tags.h"
#include "gst_ape_toc.h"
}

namespace {

// The callbacks below share this as their read position in borrowed bytes. The position never
// passes size: Read clamps to what is left and Seek refuses to go beyond, so the unsigned
// subtraction in Read cannot wrap.
struct Memory {
  const uint8_t* data;
  size_t size;
  size_t position;
};

int64_t Read(void* user, void* buffer, size_t size) {
  auto* m = static_cast<Memory*>(user);
  const size_t n = std::min(size, m->size - m->position);
  std::memcpy(buffer, m->data + m->position, n);
  m->position += n;
  return static_cast<int64_t>(n);
}

int Seek(void* user, int64_t offset, int whence) {
  auto* m = static_cast<Memory*>(user);
  const int64_t base = whence == APE_SEEK_SET ? 0 : whence == APE_SEEK_CUR ? static_cast<int64_t>(m->position)
                                                                          : static_cast<int64_t>(m->size);
  // Comparing with -base first keeps the sum from going below zero. With 10 bytes and position 4,
  // a relative -5 is refused, while +6 lands on 10, the end, where Read then returns 0.
  if (offset < -base || base + offset > static_cast<int64_t>(m->size)) return -1;
  m->position = static_cast<size_t>(base + offset);
  return 0;
}

int64_t Tell(void* user) { return static_cast<int64_t>(static_cast<Memory*>(user)->position); }
int64_t Size(void* user) { return static_cast<int64_t>(static_cast<Memory*>(user)->size); }

void Tags(const uint8_t* data, size_t size) {
  Memory memory = {data, size, 0};
  const ape_io io = {Read, Seek, Tell, Size};
  int error = 0;
  ape_decoder* decoder = ape_decoder_open_io(&io, &memory, 0, &error);
  if (!decoder) return;
  ape_stream_info info;
  ape_decoder_get_info(decoder, &info);
  if (const ape_tag* tag = ape_decoder_tag(decoder)) {
    gst_tag_list_unref(gst_ape_tags_to_tag_list(tag));
    if (ape_cuesheet* sheet = ape_decoder_cuesheet(decoder, &error)) {
      if (GstToc* toc = gst_ape_toc_from_cuesheet(sheet, info.sample_rate)) gst_toc_unref(toc);
      ape_cuesheet_free(sheet);
    }
  }
  // Built from the stream info alone, so it runs for untagged input too.
  gst_tag_list_unref(gst_ape_tags_for_stream(&info));
  ape_decoder_close(decoder);
}

void Stream(const uint8_t* data, size_t size, size_t chunk) {
  GstHarness* h = gst_harness_new_parse("apeparse ! apedec");
  GstBus* bus = gst_bus_new();
  gst_element_set_bus(h->element, bus);
  gst_harness_set_src_caps_str(h, "application/x-ape");
  GstFlowReturn flow = GST_FLOW_OK;
  // The last piece is cut to fit: 10 bytes in chunks of 7 go in as 7 and 3. Each is a copy because
  // the push takes ownership of its buffer. A flow other than OK ends the feeding and also skips
  // the end-of-stream event.
  for (size_t at = 0; at < size && flow == GST_FLOW_OK; at += chunk)
    flow = gst_harness_push(h, gst_buffer_new_memdup(data + at, std::min(chunk, size - at)));
  if (flow == GST_FLOW_OK) gst_harness_push_event(h, gst_event_new_eos());
  while (GstBuffer* buffer = gst_harness_try_pull(h)) gst_buffer_unref(buffer);
  // Queued messages hold references to the elements that sent them, so the bus is let go before
  // the teardown.
  gst_element_set_bus(h->element, nullptr);
  gst_object_unref(bus);
  gst_harness_teardown(h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Only the two elements: no plug-in scan, no registry file.
  setenv("GST_REGISTRY_DISABLE", "yes", 1);
  setenv("GST_PLUGIN_SYSTEM_PATH_1_0", "", 1);
  setenv("GST_PLUGIN_PATH_1_0", "", 1);
  setenv("G_SLICE", "always-malloc", 1);
  // The environment is set before this call because GStreamer reads it while initialising.
  gst_init(nullptr, nullptr);
  // Stream's pipeline text finds both elements by these names.
  gst_element_register(nullptr, "apeparse", GST_RANK_NONE, GST_TYPE_APE_PARSE);
  gst_element_register(nullptr, "apedec", GST_RANK_NONE, GST_TYPE_APE_DEC);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const size_t kChunks[] = {1, 7, 64, 500, 4096, 65536, 1u << 20, 1u << 20};
  // The mask keeps the index within the eight entries: a first byte of 11 gives 3, so pieces of
  // 500.
  const size_t chunk = kChunks[data[0] & 7];
  ++data;
  --size;
  Tags(data, size);
  Stream(data, size, chunk);
  return 0;
}
