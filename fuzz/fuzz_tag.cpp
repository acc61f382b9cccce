// The tag editor's read-modify-write path over arbitrary bytes: open the
// bytes as a file to edit, change the items, save, and check that nothing
// before the audio's end moved and that the saved tag reads back as written.
// The same edit stopped at a change the input picks (as a kill would stop
// it) leaves the old items or the new ones, and the next edit finds the
// audio's end where it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ape/container/ape_tag_editor.h"
#include "ape/container/ape_tag_writer.h"
#include "ape/container/memory_editable_file.h"
#include "ape/container/stopping_editable_file.h"

namespace {

struct Item {
  std::u16string name;
  std::string value;
  int32_t flags;
  bool operator==(const Item&) const = default;
};

std::vector<Item> Items(ape::ApeTag& tag) {
  std::vector<Item> out;
  for (int32_t i = 0; i < tag.GetFieldCount(); ++i) {
    const ape::ApeTagField* f = tag.GetField(i);
    out.push_back({f->GetName(), std::string(f->GetValue(), static_cast<size_t>(f->GetValueSize())),
                   f->GetFlags() & (ape::ApeTagField::ReadOnly | ape::TagItemType::Mask)});
  }
  return out;
}

void Fail(int line) {
  std::fprintf(stderr, "fuzz_tag: check on line %d failed\n", line);
  std::abort();
}
#define CHECK(condition) ((condition) ? (void)0 : Fail(__LINE__))

bool AudioEndsLikeATag(const uint8_t* audio, int64_t bytes) {
  return (bytes >= 32 && std::equal(audio + bytes - 32, audio + bytes - 24, "APETAGEX")) ||
         (bytes >= 128 && std::equal(audio + bytes - 128, audio + bytes - 125, "TAG"));
}

// Audio whose last bytes are the record an interrupted edit puts before its
// new tag (one the reader did not take, its tag having changed since): a
// tag written after it that is that very tag again makes the record true,
// and the bytes before the tag read as the edit's, not as audio.
bool AudioEndsInAnEditRecord(const uint8_t* audio, int64_t bytes) {
  return bytes >= 64 && std::equal(audio + bytes - 64, audio + bytes - 56, "APETAGED");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  ape::ApeTagEditor editor;
  std::string error;
  if (!editor.Open(std::make_unique<ape::MemoryEditableFile>(&bytes), &error)) {
    CHECK(bytes.size() == size);  // a refused file is left as it was
    return 0;
  }
  const int64_t audioEnd = editor.AudioEnd();
  CHECK(audioEnd >= 0 && static_cast<uint64_t>(audioEnd) <= size);

  // Changes driven by the input's last bytes: an item set from the input,
  // the first item removed, the ID3v1 tag dropped or kept.
  const uint8_t choice = size > 0 ? data[size - 1] : 0;
  auto change = [&](ape::ApeTagEditor& e) {
    ape::ApeTag& tag = e.Tag();
    const size_t valueBytes = size < 64 ? size : 64;
    tag.StoreField(u"Title", data, static_cast<int32_t>(valueBytes), choice & 7);
    if ((choice & 8) != 0 && tag.GetFieldCount() > 0) tag.RemoveField(0);
    if ((choice & 16) != 0) e.DropId3v1();
  };
  const std::vector<Item> before = Items(editor.Tag());
  change(editor);
  const std::vector<Item> written = Items(editor.Tag());

  if (!editor.Save(&error)) return 0;
  CHECK(bytes.size() >= static_cast<size_t>(audioEnd));
  CHECK(std::equal(bytes.begin(), bytes.begin() + audioEnd, data));
  if (AudioEndsInAnEditRecord(data, audioEnd)) return 0;

  ape::ApeTagEditor again;
  // An older file states no audio end: audio that itself ends like a tag
  // reads as tagged once no APE tag follows it.
  const bool ambiguous = written.empty() && AudioEndsLikeATag(data, audioEnd);
  if (!again.Open(std::make_unique<ape::MemoryEditableFile>(&bytes), &error)) {
    if (ambiguous) return 0;
    std::fprintf(stderr, "fuzz_tag: the saved file is refused: %s\n", error.c_str());
    std::abort();
  }
  if (ambiguous) return 0;
  CHECK(again.AudioEnd() == audioEnd);
  if (!written.empty()) {
    CHECK(again.TagReadWhole());
    CHECK(Items(again.Tag()) == written);
  }
  // What the whole edit reads as (with no APE items left, a kept ID3v1
  // tag gives the items).
  const std::vector<Item> after = Items(again.Tag());
  again.Close();

  std::vector<uint8_t> stopped(data, data + size);
  const int stopAt = choice >> 5;
  const int keepPages = size > 1 ? data[size - 2] & 3 : 0;
  {
    ape::ApeTagEditor e;
    auto file = std::make_unique<ape::StoppingEditableFile>(std::make_unique<ape::MemoryEditableFile>(&stopped),
                                                            stopAt, keepPages);
    CHECK(e.Open(std::move(file), &error));
    change(e);
    e.Save(&error);
  }
  CHECK(std::equal(stopped.begin(), stopped.begin() + audioEnd, data));
  const bool ambiguousOld = before.empty() && AudioEndsLikeATag(data, audioEnd);
  ape::ApeTagEditor next;
  if (!next.Open(std::make_unique<ape::MemoryEditableFile>(&stopped), &error)) {
    if (ambiguous || ambiguousOld) return 0;
    std::fprintf(stderr, "fuzz_tag: the file of a stopped edit is refused: %s\n", error.c_str());
    std::abort();
  }
  if (ambiguous || ambiguousOld) return 0;
  CHECK(next.AudioEnd() == audioEnd);
  const std::vector<Item> seen = Items(next.Tag());
  CHECK(seen == before || seen == after);
  // The old items may be ones no tag can be written with (the first edit
  // removed or replaced them).
  if (!next.Save(&error)) {
    if (next.LastFailure() == ape::ApeTagEditor::Failure::Invalid) return 0;
    std::fprintf(stderr, "fuzz_tag: the next edit fails: %s\n", error.c_str());
    std::abort();
  }
  next.Close();
  ape::ApeTagEditor tidied;
  CHECK(tidied.Open(std::make_unique<ape::MemoryEditableFile>(&stopped), &error));
  CHECK(tidied.AudioEnd() == audioEnd);
  // Without APE items an ID3v1 tag that is kept gives the items.
  if (!seen.empty()) CHECK(Items(tidied.Tag()) == seen);
  return 0;
}
