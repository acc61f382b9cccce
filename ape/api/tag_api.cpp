// Reading tags through the C functions: a copy of a file's tags taken once.
#include <cstring>
#include <memory>
#include <new>

#include "ape/api/path_source.h"
#include "ape/api/status.h"
#include "ape/api/tag_snapshot.h"
#include "ape/container/ape_tag.h"
#include "ape/error.h"
#include "ape/tag.h"

namespace {
// Folds A to Z only, whatever the locale: "TITLE" equals "Title", while UTF-8 bytes outside ASCII
// must match exactly.
bool EqualNoCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Lends pointers into the snapshot rather than copying, so the item is good only as long as the
// ape_tag it came from. No zero is added after the value: value_size is its only bound.
void Fill(const ape_tag::Item& from, ape_tag_item* item) {
  item->name = from.name.c_str();
  item->value = from.value.data();
  item->value_size = from.value.size();
  item->flags = from.flags;
}
}  // namespace

extern "C" {

ape_tag* ape_tag_read_file(const char* path, int* error) {
  ape::api::ClearDetail();
  if (path == nullptr) {
    ape::api::Fail(error, APE_ERROR_INVALID_ARGUMENT, "no file name given");
    return nullptr;
  }
  try {
    std::string why;
    // An empty why is the go-ahead for the open below; a folder gets its reason here, an
    // unreadable path got one from ProbePath.
    if (ape::api::ProbePath(path, &why) == ape::api::PathKind::Folder) why = "it is a folder";
    std::unique_ptr<ape::FileIo> io = why.empty() ? ape::api::OpenPathReader(path, &why) : nullptr;
    if (io == nullptr) {
      ape::api::Fail(error, APE_ERROR_OPEN, std::string(path) + ": cannot open: " + why);
      return nullptr;
    }
    if (io->GetSize() < 0) {
      ape::api::Fail(error, APE_ERROR_READ, std::string(path) + ": cannot read the file's size");
      return nullptr;
    }
    // The tag is given io's raw pointer; io is declared earlier and so is destroyed later. The
    // snapshot holds copies and outlives both.
    ape::ApeTag tag(io.get());
    ape_tag* snapshot = ape::api::SnapshotTag(tag, io.get());
    if (snapshot == nullptr) {
      ape::api::Fail(error, APE_ERROR_NO_MEMORY, "out of memory");
      return nullptr;
    }
    if (error != nullptr) *error = APE_OK;
    return snapshot;
  } catch (const std::bad_alloc&) {
    // Caught here so that no exception leaves a C function.
    ape::api::Fail(error, APE_ERROR_NO_MEMORY, "out of memory");
    return nullptr;
  }
}

void ape_tag_free(ape_tag* tag) { delete tag; }

int ape_tag_kind(const ape_tag* tag) { return tag == nullptr ? APE_TAG_NONE : tag->kind; }

size_t ape_tag_count(const ape_tag* tag) { return tag == nullptr ? 0 : tag->items.size(); }

int ape_tag_get(const ape_tag* tag, size_t index, ape_tag_item* item) {
  if (tag == nullptr || item == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  if (index >= tag->items.size()) return APE_ERROR_OUT_OF_RANGE;
  Fill(tag->items[index], item);
  return APE_OK;
}

int ape_tag_find(const ape_tag* tag, const char* name, ape_tag_item* item) {
  if (tag == nullptr || name == nullptr || item == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  // The first match wins; a later item whose name differs only in case is reached by index alone.
  for (const ape_tag::Item& candidate : tag->items) {
    if (EqualNoCase(candidate.name, name)) {
      Fill(candidate, item);
      return APE_OK;
    }
  }
  return APE_ERROR_OUT_OF_RANGE;
}

// Gives 1 and a full copy that outlives the tag, or 0 with *id3 left untouched.
int ape_tag_id3v1(const ape_tag* tag, ape_id3v1* id3) {
  if (tag == nullptr || id3 == nullptr || !tag->hasId3v1) return 0;
  *id3 = tag->id3v1;
  return 1;
}

// The || binds tighter than the ?:, so a null tag gives 1, like a complete one.
int ape_tag_is_complete(const ape_tag* tag) { return tag == nullptr || tag->complete ? 1 : 0; }

}  // extern "C"
