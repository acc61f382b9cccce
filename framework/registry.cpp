// Registration tables of codecs, input formats and output formats. Each is
// a chain through the descriptors' `next` fields, in registration order.
#include <cstring>

#include "framework/codec.h"
#include "framework/format.h"

namespace {

// The chains link the registered descriptors themselves, not copies, so a descriptor must outlive
// every walk of its chain.
AVCodec* g_codecs = nullptr;
AVInputFormat* g_inputs = nullptr;
AVOutputFormat* g_outputs = nullptr;

// Appends `item` to the chain at `head` unless it is already in it.
template <class T>
void Append(T*& head, T* item) {
  if (item == nullptr) return;
  // `slot` is the link to fill: the head first, then each `next`, so an empty chain needs no
  // special case. Without the duplicate check, adding A again to A, B would clear A's `next` and
  // lose B.
  T** slot = &head;
  while (*slot != nullptr) {
    if (*slot == item) return;
    slot = &(*slot)->next;
  }
  item->next = nullptr;
  *slot = item;
}

// A null name matches nothing, not even another null.
bool SameName(const char* a, const char* b) {
  return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

}  // namespace

extern "C" {

void register_avcodec(AVCodec* codec) { Append(g_codecs, codec); }
void register_input_format(AVInputFormat* format) { Append(g_inputs, format); }
void register_output_format(AVOutputFormat* format) { Append(g_outputs, format); }

AVCodec* codec_first(void) { return g_codecs; }
AVInputFormat* input_format_first(void) { return g_inputs; }
AVOutputFormat* output_format_first(void) { return g_outputs; }

AVCodec* codec_find_decoder(CodecId id) {
  for (AVCodec* c = g_codecs; c != nullptr; c = c->next) {
    // An entry with the right id but no decode function is passed over, so a separate decoder
    // entry further along is still found.
    if (c->id == id && c->decode != nullptr) return c;
  }
  return nullptr;
}

AVCodec* codec_find_encoder(CodecId id) {
  for (AVCodec* c = g_codecs; c != nullptr; c = c->next) {
    if (c->id == id && c->encode != nullptr) return c;
  }
  return nullptr;
}

AVCodec* codec_find_encoder_by_name(const char* name) {
  for (AVCodec* c = g_codecs; c != nullptr; c = c->next) {
    if (c->encode != nullptr && SameName(c->name, name)) return c;
  }
  return nullptr;
}

AVInputFormat* find_input_format(const char* name) {
  for (AVInputFormat* f = g_inputs; f != nullptr; f = f->next) {
    if (SameName(f->name, name)) return f;
  }
  return nullptr;
}

AVOutputFormat* find_output_format(const char* name) {
  for (AVOutputFormat* f = g_outputs; f != nullptr; f = f->next) {
    if (SameName(f->name, name)) return f;
  }
  return nullptr;
}

// The highest score wins. Starting at 0 means a format must score above 0 to be chosen, and the
// strict comparison keeps the earlier registration on a tie: scores 50, 100, 100 pick the second.
// With no match, the result is null and *score is 0.
AVInputFormat* probe_input_format(AVProbeData* probe, int* score) {
  AVInputFormat* best = nullptr;
  int bestScore = 0;
  if (probe != nullptr && probe->buf != nullptr) {
    for (AVInputFormat* f = g_inputs; f != nullptr; f = f->next) {
      if (f->read_probe == nullptr || (f->flags & AVFMT_NOFILE) != 0) continue;
      int s = f->read_probe(probe);
      if (s > bestScore) {
        bestScore = s;
        best = f;
      }
    }
  }
  if (score != nullptr) *score = bestScore;
  return best;
}

}  // extern "C"
