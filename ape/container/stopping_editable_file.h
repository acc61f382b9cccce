#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "ape/container/editable_file.h"

namespace ape {

// For tests and fuzzing: another EditableFile that stops changing after a
// given number of changes, as it would if the process were killed. The
// write at the stop is made only in part and every later write, cut, flush
// or time change fails; reads go on. A killed write stops at a page
// boundary (the system copies a write page by page and looks for a kill
// between pages), so the part kept is the write's first `keepPages` pieces
// between page boundaries.
class StoppingEditableFile final : public EditableFile {
 public:
  static constexpr int64_t kPage = 4096;

  // A negative `stopAt` never stops (the changes are only counted).
  StoppingEditableFile(std::unique_ptr<EditableFile> file, int stopAt, int keepPages)
      : file_(std::move(file)), stopAt_(stopAt), keepPages_(keepPages) {}

  // The changes asked for so far, the stopped one included.
  int Changes() const { return changes_; }
  bool Stopped() const { return stopped_; }

  LockResult TryLock() override { return file_->TryLock(); }
  int64_t Size() override { return file_->Size(); }
  bool ReadAt(int64_t offset, void* data, size_t bytes, size_t* got) override {
    return file_->ReadAt(offset, data, bytes, got);
  }
  bool WriteAt(int64_t offset, const void* data, size_t bytes) override;
  bool Truncate(int64_t size) override { return Change() && file_->Truncate(size); }
  bool Flush() override { return Change() && file_->Flush(); }
  bool RestoreTimes() override { return Change() && file_->RestoreTimes(); }
  std::string LastError() const override { return stopped_ ? "stopped" : file_->LastError(); }

 private:
  bool Change() {
    if (stopped_) return false;
    if (changes_++ == stopAt_) stopped_ = true;
    return !stopped_;
  }

  std::unique_ptr<EditableFile> file_;
  int stopAt_;
  int keepPages_;
  int changes_ = 0;
  bool stopped_ = false;
};

}  // namespace ape
