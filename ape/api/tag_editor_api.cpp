// Editing a file's tag through the C functions, over the tag editor: the
// changes are taken in memory and written at commit, so that the file
// holds the old tag or the new one whole at every moment.
#include <memory>
#include <new>
#include <string>

#include "ape/api/path_source.h"
#include "ape/api/status.h"
#include "ape/api/tag_snapshot.h"
#include "ape/container/ape_tag.h"
#include "ape/container/ape_tag_editor.h"
#include "ape/container/ape_tag_writer.h"
#include "ape/container/text_convert.h"
#include "ape/tag.h"

// One editing session. The edits change the tag held by `editor` in memory, set `changed` and drop
// `snapshot`, so that the next look at the tag copies it anew; commit then saves if `changed` is
// set.
struct ape_tag_editor {
  std::string path;
  ape::ApeTagEditor editor;
  bool changed = false;
  // Stays set for the rest of the session, also after a commit; it lets commit replace a tag that
  // was not read whole.
  bool cleared = false;
  mutable std::unique_ptr<ape_tag> snapshot;  // the tag as edited, taken when asked
};

namespace {
// Every flag that open accepts; a new one has to be added here or open refuses it.
constexpr unsigned kEditFlags = APE_EDIT_KEEP_TIME;

// The editing calls return their status directly, so unlike Fail this has no error pointer to
// fill; it only puts the file's name before the text.
int Refuse(ape_tag_editor* editor, int status, const std::string& why) {
  ape::api::SetDetail(editor->path + ": " + why);
  return status;
}
}  // namespace

extern "C" {

ape_tag_editor* ape_tag_editor_open(const char* path, unsigned flags, unsigned timeout_ms, int* error) {
  ape::api::ClearDetail();
  if (path == nullptr || (flags & ~kEditFlags) != 0) {
    ape::api::Fail(error, APE_ERROR_INVALID_ARGUMENT, path == nullptr ? "no file name given" : "unknown flags");
    return nullptr;
  }
  try {
    // Held by the unique_ptr until the release at the end, so each early return destroys the
    // half-opened editor.
    auto editor = std::make_unique<ape_tag_editor>();
    editor->path = path;
    std::string name, why;
    // The editor opens a narrow platform name, while the path kept for messages stays as the
    // caller gave it.
    if (!ape::api::PlatformNarrowName(path, &name)) {
      ape::api::Fail(error, APE_ERROR_OPEN, editor->path + ": cannot open: the name does not fit the system code page");
      return nullptr;
    }
    ape::ApeTagEditor::Options options;
    options.lockTimeoutMs = timeout_ms;
    options.keepTime = (flags & APE_EDIT_KEEP_TIME) != 0;
    if (!editor->editor.Open(name.c_str(), options, &why)) {
      using Failure = ape::ApeTagEditor::Failure;
      const Failure failure = editor->editor.LastFailure();
      // A failure that is not one of the three named here is reported as a tag error.
      const int status = failure == Failure::Open     ? APE_ERROR_OPEN
                         : failure == Failure::Locked ? APE_ERROR_LOCKED
                         : failure == Failure::Read   ? APE_ERROR_READ
                                                      : APE_ERROR_TAG;
      ape::api::Fail(error, status, editor->path + ": " + (status == APE_ERROR_OPEN ? "cannot open: " : "cannot edit the tag: ") + why);
      return nullptr;
    }
    if (error != nullptr) *error = APE_OK;
    return editor.release();
  } catch (const std::bad_alloc&) {
    ape::api::Fail(error, APE_ERROR_NO_MEMORY, "out of memory");
    return nullptr;
  }
}

const ape_tag* ape_tag_editor_tag(const ape_tag_editor* editor) {
  if (editor == nullptr) return nullptr;
  auto* self = const_cast<ape_tag_editor*>(editor);
  // Copied on the first request and kept until an edit drops it, so pointers got from it end with
  // that edit. With no reader passed, hasId3v1 stays false. Null comes back when memory runs out.
  if (!self->snapshot) self->snapshot.reset(ape::api::SnapshotTag(self->editor.Tag(), nullptr));
  if (self->snapshot) {
    // The editor's kind is the file's as read; what the items are now decides.
    self->snapshot->complete = self->editor.TagReadWhole();
  }
  return self->snapshot.get();
}

int ape_tag_editor_set(ape_tag_editor* editor, const char* name, const void* value, size_t value_size, unsigned flags) {
  // A null value is accepted with size 0, the form that removes the item.
  if (editor == nullptr || name == nullptr || (value == nullptr && value_size > 0) ||
      (flags & ~unsigned{APE_ITEM_BINARY | APE_ITEM_READ_ONLY}) != 0) {
    return APE_ERROR_INVALID_ARGUMENT;
  }
  ape::api::ClearDetail();
  // This limit also keeps the later cast of value_size to int32_t in range.
  if (value_size > static_cast<size_t>(ape::ApeTag::kMaxFieldAreaBytes)) {
    return Refuse(editor, APE_ERROR_TAG, std::string("the item '") + name + "' is larger than a tag holds (16 MiB)");
  }
  try {
    ape::ApeTag& tag = editor->editor.Tag();
    const std::unique_ptr<ape::WideChar[]> wide = ape::Utf8ToWide(name);
    const int32_t index = tag.FindField(wide.get());
    if (index >= 0 && tag.GetField(index)->IsReadOnly()) {
      return Refuse(editor, APE_ERROR_TAG, std::string("the item '") + name + "' is read-only");
    }
    // The public flag bits are translated to the tag's own; without the binary bit the item is
    // text.
    int32_t itemFlags = (flags & APE_ITEM_BINARY) != 0 ? ape::TagItemType::Binary : ape::TagItemType::Text;
    if ((flags & APE_ITEM_READ_ONLY) != 0) itemFlags |= ape::ApeTagField::ReadOnly;
    // A replaced item keeps the spelling of its name.
    const std::unique_ptr<ape::WideChar[]> kept =
        index >= 0 ? ape::Utf8ToWide(ape::WideToUtf8(tag.GetField(index)->GetName()).get()) : nullptr;
    // Dropped before the tag is touched, so that a store that fails or throws cannot leave a stale
    // copy behind.
    editor->snapshot.reset();
    editor->changed = true;
    // Removing an absent item this way succeeds, whereas ape_tag_editor_remove answers out of
    // range.
    if (value_size == 0) {
      if (index >= 0) tag.RemoveField(index);
      return APE_OK;
    }
    // When FindField matches "TITLE" to a stored "Title", the new value goes in under "Title".
    // `kept` is a separate copy, so it does not hang on the field being replaced.
    if (tag.StoreField(kept ? kept.get() : wide.get(), value, static_cast<int32_t>(value_size), itemFlags) != 0) {
      return Refuse(editor, APE_ERROR_TAG,
                    std::string("cannot add '") + name + "': a tag holds at most " +
                        std::to_string(ape::ApeTag::kMaxFields) + " items");
    }
    return APE_OK;
  } catch (const std::bad_alloc&) {
    return APE_ERROR_NO_MEMORY;
  }
}

int ape_tag_editor_remove(ape_tag_editor* editor, const char* name) {
  if (editor == nullptr || name == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  ape::api::ClearDetail();
  ape::ApeTag& tag = editor->editor.Tag();
  const int32_t index = tag.FindField(ape::Utf8ToWide(name).get());
  // Returns before `changed` is set: a name that is not there gives commit nothing to write.
  if (index < 0) return APE_ERROR_OUT_OF_RANGE;
  if (tag.GetField(index)->IsReadOnly()) {
    return Refuse(editor, APE_ERROR_TAG, std::string("the item '") + name + "' is read-only");
  }
  // The index is used straight after the lookup, since removing or adding fields can shift it.
  tag.RemoveField(index);
  editor->snapshot.reset();
  editor->changed = true;
  return APE_OK;
}

int ape_tag_editor_clear(ape_tag_editor* editor) {
  if (editor == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  // No read-only check is made here, unlike in set and remove.
  editor->editor.Tag().ClearFields();
  editor->editor.DropId3v1();
  editor->snapshot.reset();
  editor->changed = true;
  editor->cleared = true;
  return APE_OK;
}

int ape_tag_editor_commit(ape_tag_editor* editor) {
  if (editor == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  ape::api::ClearDetail();
  // Tested before the completeness check, so committing an unedited session succeeds even on a tag
  // that was not read whole.
  if (!editor->changed) return APE_OK;
  // Items of a tag that was not read whole would be lost by writing the
  // rest back: such a tag can only be replaced.
  if (!editor->editor.TagReadWhole() && !editor->cleared) {
    return Refuse(editor, APE_ERROR_TAG,
                  "cannot edit the tag: it holds items that cannot be read back (damaged, repeated or more than 256); "
                  "clearing it replaces it");
  }
  try {
    std::string why;
    if (!editor->editor.Save(&why)) {
      // Invalid concerns the tag's content and so gives a tag error; other failures of Save count
      // as write errors.
      const bool invalid = editor->editor.LastFailure() == ape::ApeTagEditor::Failure::Invalid;
      return Refuse(editor, invalid ? APE_ERROR_TAG : APE_ERROR_WRITE, "cannot write the tag: " + why);
    }
  } catch (const std::bad_alloc&) {
    return APE_ERROR_NO_MEMORY;
  }
  // Reached only after a successful save. The failure returns above leave `changed` set, so the
  // commit can be tried again.
  editor->changed = false;
  return APE_OK;
}

// Edits not committed are dropped, and the snapshot goes too: a tag from ape_tag_editor_tag
// belongs to the editor and must not be passed to ape_tag_free.
void ape_tag_editor_close(ape_tag_editor* editor) { delete editor; }

}  // extern "C"
