#include "ape/container/ape_tag_editor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "ape/container/ape_header_reader.h"
#include "ape/container/ape_tag_writer.h"
#include "ape/container/error_code.h"
#include "ape/container/frame_data_check.h"
#include "ape/container/tag_edit_record.h"

namespace ape {
namespace {
// The header reader and the tag reader read through the file being edited,
// or through its first `limit` bytes only.
class EditableFileIo final : public FileIo {
 public:
  explicit EditableFileIo(EditableFile* file, int64_t limit = -1) : file_(file), limit_(limit) {}
  int32_t Open(const WideChar*) override { return -1; }
  int32_t Close() override { return 0; }
  int32_t Read(void* buffer, uint32_t count, uint32_t* bytesRead) override {
    size_t got = 0;
    const int64_t size = Size();
    if (position_ >= size) count = 0;
    if (position_ < size && static_cast<int64_t>(count) > size - position_) count = static_cast<uint32_t>(size - position_);
    const bool ok = count == 0 || file_->ReadAt(position_, buffer, count, &got);
    *bytesRead = static_cast<uint32_t>(got);
    position_ += static_cast<int64_t>(got);
    return ok ? 0 : ErrorCode::ReadFailed;
  }
  int32_t Seek(int64_t distance, SeekOrigin origin) override {
    int64_t base = 0;
    if (origin == SeekOrigin::Current) base = position_;
    if (origin == SeekOrigin::End) base = Size();
    if (base < 0 || distance < -base || (distance > 0 && base > INT64_MAX - distance)) return -1;
    position_ = base + distance;
    return 0;
  }
  int64_t GetPosition() override { return position_; }
  int64_t GetSize() override {
    const int64_t size = Size();
    return size < 0 ? -1 : size;
  }
  int32_t GetName(WideChar* buffer) override {
    buffer[0] = 0;
    return 0;
  }

 private:
  int64_t Size() const {
    const int64_t size = file_->Size();
    return limit_ >= 0 && size > limit_ ? limit_ : size;
  }

  EditableFile* file_;
  int64_t limit_;
  int64_t position_ = 0;
};

bool Equals(const ApeTagField* field, const char* text) {
  return field != nullptr && static_cast<size_t>(field->GetValueSize()) == std::strlen(text) &&
         std::memcmp(field->GetValue(), text, std::strlen(text)) == 0;
}
}  // namespace

ApeTagEditor::ApeTagEditor() = default;
ApeTagEditor::~ApeTagEditor() = default;

void ApeTagEditor::Close() {
  tag_.reset();
  io_.reset();
  file_.reset();
}

bool ApeTagEditor::Refuse(std::string* error, Failure failure, std::string reason) {
  *error = std::move(reason);
  failure_ = failure;
  Close();
  return false;
}

bool ApeTagEditor::Lock(uint32_t timeoutMs, std::string* error) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::chrono::milliseconds pause(1);
  for (;;) {
    switch (file_->TryLock()) {
      case EditableFile::LockResult::Locked:
      case EditableFile::LockResult::Unsupported:
        return true;
      case EditableFile::LockResult::Failed:
        return Refuse(error, Failure::Open, "cannot lock it: " + file_->LastError());
      case EditableFile::LockResult::Busy:
        break;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (waited.count() >= timeoutMs) {
      const std::string wait = timeoutMs % 1000 == 0 ? std::to_string(timeoutMs / 1000) + " s"
                                                     : std::to_string(timeoutMs) + " ms";
      return Refuse(error, Failure::Locked,
                    "another program is editing its tag (gave up waiting after " + wait + "); nothing was changed");
    }
    std::this_thread::sleep_for(std::min(pause, std::chrono::milliseconds(timeoutMs) - waited));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

bool ApeTagEditor::Open(const char* name, const Options& options, std::string* error) {
  Close();
  failure_ = Failure::None;
  std::unique_ptr<EditableFile> file = OpenEditableFile(name, error);
  if (!file) {
    failure_ = Failure::Open;
    return false;
  }
  return Open(std::move(file), options, error);
}

bool ApeTagEditor::Open(std::unique_ptr<EditableFile> file, const Options& options, std::string* error) {
  Close();
  failure_ = Failure::None;
  keepTimes_ = options.keepTime;
  file_ = std::move(file);
  if (!file_) return Refuse(error, Failure::Open, "no file");
  // Whatever is read from now on stays true until the editor is closed.
  if (!Lock(options.lockTimeoutMs, error)) return false;
  size_ = file_->Size();
  if (size_ < 0) return Refuse(error, Failure::Read, "cannot read its size: " + file_->LastError());
  io_ = std::make_unique<EditableFileIo>(file_.get());

  ApeFileInfo info;
  ApeHeaderReader reader(io_.get());
  if (reader.Analyze(&info) != 0) return Refuse(error, Failure::NotApe, reader.LastFailureText());
  // The reader stops after the header, the seek table and the stored WAV
  // header: no tag may begin before that.
  const int64_t headerEnd = io_->GetPosition();

  // The tag reader also reads through the remains of an interrupted edit:
  // the tag then ends before the file does, and the bytes it counts start
  // where that edit found the audio to end.
  tag_ = std::make_unique<ApeTag>(io_.get(), true);
  kind_ = tag_->GetKind();
  hasId3v1_ = tag_->HasId3Tag();
  readWhole_ = tag_->IsComplete();
  tagEnd_ = tag_->GetTagEnd();
  const int64_t tagStart = size_ - tag_->GetTagBytes();

  // A footer the reader refused (too large, cut, of an unknown version)
  // still marks a tag: whatever it covers cannot be told from audio in a
  // file that does not state where its audio ends.
  const int64_t stated = StatedAudioEnd(info);
  const int64_t apeEnd = tagEnd_ - (hasId3v1_ ? ApeTag::kId3v1Bytes : 0);
  if (!tag_->HasApeTag() && apeEnd >= ApeTag::kFooterBytes && (stated < 0 || stated < apeEnd)) {
    char magic[8] = {};
    size_t got = 0;
    if (file_->ReadAt(apeEnd - ApeTag::kFooterBytes, magic, sizeof magic, &got) && got == sizeof magic &&
        std::memcmp(magic, "APETAGEX", 8) == 0) {
      return Refuse(error, Failure::Unsafe, "the file ends in a damaged APE tag (larger than the file, or unreadable)");
    }
  }

  if (stated >= 0) {
    // The header says where the audio ends; the tags must begin there.
    if (stated > size_) {
      return Refuse(error, Failure::Truncated,
                    "the file is cut short (" + std::to_string(stated - size_) + " bytes of audio missing)");
    }
    if (stated > tagStart) return Refuse(error, Failure::Unsafe, "its tag overlaps the audio");
    if (stated < tagStart) {
      return Refuse(error, Failure::Unsafe,
                    std::to_string(tagStart - stated) +
                        " bytes after the audio are not a tag this tool knows; they would be lost");
    }
  } else if (std::max(headerEnd, LeastAudioEnd(info)) > tagStart) {
    // Older files do not state where their audio ends: it ends where the
    // tags begin, after the header and at least a byte of the last frame.
    return Refuse(error, Failure::Truncated, "the file is cut short (its last frame is missing)");
  }
  audioEnd_ = tagStart;
  {
    // The header must stay acceptable with any tag after the audio, down
    // to none: its sizes are judged against the file's.
    EditableFileIo audioOnly(file_.get(), audioEnd_);
    ApeFileInfo again;
    ApeHeaderReader check(&audioOnly);
    if (check.Analyze(&again) != 0) {
      return Refuse(error, Failure::Unsafe,
                    std::string("without its tag the file would not be read (") + check.LastFailureText() + ")");
    }
  }

  id3v1_.clear();
  if (hasId3v1_) {
    id3v1_.resize(ApeTag::kId3v1Bytes);
    size_t got = 0;
    if (!file_->ReadAt(tagEnd_ - ApeTag::kId3v1Bytes, id3v1_.data(), id3v1_.size(), &got) ||
        got != id3v1_.size()) {
      return Refuse(error, Failure::Read, "cannot read its ID3v1 tag: " + file_->LastError());
    }
  }
  if (kind_ == ApeTag::Kind::Id3v1) {
    // ID3v1 has no way to leave the track or the genre out.
    int32_t index = tag_->FindField(u"Track");
    if (index >= 0 && Equals(tag_->GetField(index), "0")) tag_->RemoveField(index);
    index = tag_->FindField(u"Genre");
    if (index >= 0 && Equals(tag_->GetField(index), "Undefined")) tag_->RemoveField(index);
  }
  keepId3v1_ = true;
  return true;
}

bool ApeTagEditor::Save(std::string* error) {
  failure_ = Failure::None;
  if (!file_) {
    *error = "no file open";
    failure_ = Failure::Invalid;
    return false;
  }
  std::vector<uint8_t> area;
  if (!BuildApeTag(*tag_, &area, error)) {
    failure_ = Failure::Invalid;
    return false;
  }
  if (keepId3v1_) area.insert(area.end(), id3v1_.begin(), id3v1_.end());
  if (file_->Size() != size_) {
    *error = "the file was changed by another program since its tag was read; nothing was written";
    failure_ = Failure::Unsafe;
    return false;
  }

  // Nothing to do when the area after the audio already is this tag.
  if (size_ - audioEnd_ == static_cast<int64_t>(area.size())) {
    std::vector<uint8_t> old(area.size());
    size_t got = 0;
    if (!file_->ReadAt(audioEnd_, old.data(), old.size(), &got) || got != old.size()) {
      *error = "cannot read the old tag: " + file_->LastError();
      failure_ = Failure::Read;
      return false;
    }
    if (old == area) return true;
  }

  bool written;
  if (area.empty()) {
    // Cutting the file is one step: before it the old tag, after it none.
    written = file_->Truncate(audioEnd_);
    if (!written) *error = "cannot cut the old tag off: " + file_->LastError() + " (the old tag is kept)";
    else size_ = tagEnd_ = audioEnd_;
  } else {
    written = WriteArea(area, error);
  }
  if (!written) {
    // A failed edit wrote too: the file's times are given back all the same.
    failure_ = Failure::Write;
    if (keepTimes_) file_->RestoreTimes();
    return false;
  }
  hasId3v1_ = keepId3v1_ && hasId3v1_;
  if (!hasId3v1_) id3v1_.clear();
  kind_ = tag_->GetFieldCount() > 0 ? ApeTag::Kind::Ape2000 : (hasId3v1_ ? ApeTag::Kind::Id3v1 : ApeTag::Kind::None);
  readWhole_ = true;
  if (keepTimes_ && !file_->RestoreTimes()) {
    *error = "the tag is written, but the file's time cannot be kept: " + file_->LastError();
    return false;
  }
  return true;
}

bool ApeTagEditor::WriteArea(const std::vector<uint8_t>& area, std::string* error) {
  const int64_t record = static_cast<int64_t>(kTagEditRecordBytes);
  const auto n = static_cast<int64_t>(area.size());
  const int64_t end = size_;
  // The copy of the new area and its record lie past the file's end and
  // past where the area goes at last, so that neither the old tag nor the
  // copy is overwritten before it is given up. The last record is aligned
  // to its own size, so that no block boundary cuts it.
  int64_t copyRecord = std::max(end, audioEnd_ + n);
  copyRecord += (record - (copyRecord + record + n) % record) % record;
  const int64_t copy = copyRecord + record;
  const int64_t lastRecord = copy + n;
  TagEditRecord r;
  r.audioEnd = audioEnd_;
  r.oldEnd = tagEnd_;
  r.newStart = copy;
  r.newBytes = n;
  r.newHash = TagEditHash(area.data(), area.size());
  uint8_t recordBytes[kTagEditRecordBytes];
  EncodeTagEditRecord(r, recordBytes);

  // Steps 1 and 2: until the file is cut before the last record, giving
  // up costs nothing but the bytes past the old end. The zeros before the
  // record copy take the room the new area will need at its place.
  auto giveUp = [&](const char* what, const char* tagRead) {
    *error = what + file_->LastError();
    if (file_->Truncate(end)) {
      *error += " (the old tag is kept)";
    } else {
      *error += std::string(" (the file reads with the ") + tagRead +
                " tag; the next edit removes what this one left)";
    }
    size_ = std::max<int64_t>(file_->Size(), 0);
    return false;
  };
  if (!file_->WriteAt(lastRecord, recordBytes, sizeof recordBytes)) return giveUp("cannot write the tag: ", "old");
  const std::vector<uint8_t> zeros(static_cast<size_t>(std::min<int64_t>(copyRecord - end, 1 << 20)), 0);
  for (int64_t at = end; at < copyRecord;) {
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(copyRecord - at, static_cast<int64_t>(zeros.size())));
    if (!file_->WriteAt(at, zeros.data(), chunk)) return giveUp("cannot write the tag: ", "old");
    at += static_cast<int64_t>(chunk);
  }
  if (!file_->WriteAt(copyRecord, recordBytes, sizeof recordBytes) || !file_->WriteAt(copy, area.data(), area.size())) {
    return giveUp("cannot write the tag: ", "old");
  }
  if (!file_->Flush()) return giveUp("cannot write the tag to the disk: ", "new");

  // Steps 3 and 4: the new tag is the file's from here on.
  auto unfinished = [&](const char* what) {
    *error = what + file_->LastError() + " (the file reads with the new tag; the next edit removes what this one left)";
    size_ = std::max<int64_t>(file_->Size(), 0);
    return false;
  };
  if (!file_->Truncate(lastRecord)) return unfinished("cannot finish writing the tag: ");
  size_ = tagEnd_ = lastRecord;
  if (!file_->WriteAt(audioEnd_, area.data(), area.size()) || !file_->Flush()) {
    return unfinished("cannot finish writing the tag: ");
  }
  if (!file_->Truncate(audioEnd_ + n)) return unfinished("cannot finish writing the tag: ");
  size_ = tagEnd_ = audioEnd_ + n;
  return true;
}

}  // namespace ape
