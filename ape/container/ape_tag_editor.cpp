#include "ape/container/ape_tag_editor.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "ape/container/ape_header_reader.h"
#include "ape/container/ape_tag_writer.h"
#include "ape/container/error_code.h"
#include "ape/container/frame_data_check.h"

namespace ape {
namespace {
constexpr int64_t kMaxAddressable = std::numeric_limits<int32_t>::max();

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
  int32_t Write(const void*, uint32_t, uint32_t* bytesWritten) override {
    *bytesWritten = 0;
    return ErrorCode::WriteFailed;
  }
  int32_t Seek(int32_t distance, SeekOrigin origin) override {
    int64_t base = 0;
    if (origin == SeekOrigin::Current) base = position_;
    if (origin == SeekOrigin::End) base = Size();
    const int64_t target = base + distance;
    if (base < 0 || target < 0 || target > kMaxAddressable) return -1;
    position_ = target;
    return 0;
  }
  int32_t Create(const WideChar*) override { return -1; }
  int32_t Delete() override { return -1; }
  int32_t Truncate() override { return -1; }
  int32_t GetPosition() override { return position_ > kMaxAddressable ? -1 : static_cast<int32_t>(position_); }
  int32_t GetSize() override {
    const int64_t size = Size();
    return size < 0 || size > kMaxAddressable ? -1 : static_cast<int32_t>(size);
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

bool ApeTagEditor::Refuse(std::string* error, std::string reason) {
  *error = std::move(reason);
  tag_.reset();
  io_.reset();
  file_.reset();
  return false;
}

bool ApeTagEditor::Open(const char* name, std::string* error) {
  std::unique_ptr<EditableFile> file = OpenEditableFile(name, error);
  if (!file) return false;
  return Open(std::move(file), error);
}

bool ApeTagEditor::Open(std::unique_ptr<EditableFile> file, std::string* error) {
  file_ = std::move(file);
  if (!file_) {
    *error = "no file";
    return false;
  }
  size_ = file_->Size();
  if (size_ < 0) return Refuse(error, "cannot read its size: " + file_->LastError());
  if (size_ > kMaxAddressable) return Refuse(error, "file too large (2 GiB or more)");
  io_ = std::make_unique<EditableFileIo>(file_.get());

  ApeFileInfo info;
  ApeHeaderReader reader(io_.get());
  if (reader.Analyze(&info) != 0) return Refuse(error, reader.LastFailureText());
  // The reader stops after the header, the seek table and the stored WAV
  // header: no tag may begin before that.
  const int64_t headerEnd = io_->GetPosition();

  tag_ = std::make_unique<ApeTag>(io_.get(), true);
  kind_ = tag_->GetKind();
  hasId3v1_ = tag_->HasId3Tag();
  readWhole_ = tag_->IsComplete();
  const int64_t tagStart = size_ - tag_->GetTagBytes();

  // A footer the reader refused (too large, cut, of an unknown version)
  // still marks a tag: whatever it covers cannot be told from audio in a
  // file that does not state where its audio ends.
  const int64_t stated = StatedAudioEnd(info);
  const int64_t apeEnd = size_ - (hasId3v1_ ? ApeTag::kId3v1Bytes : 0);
  if (!tag_->HasApeTag() && apeEnd >= ApeTag::kFooterBytes && (stated < 0 || stated < apeEnd)) {
    char magic[8] = {};
    size_t got = 0;
    if (file_->ReadAt(apeEnd - ApeTag::kFooterBytes, magic, sizeof magic, &got) && got == sizeof magic &&
        std::memcmp(magic, "APETAGEX", 8) == 0) {
      return Refuse(error, "the file ends in a damaged APE tag (larger than the file, or unreadable)");
    }
  }

  if (stated >= 0) {
    // The header says where the audio ends; the tags must begin there.
    if (stated > size_) {
      return Refuse(error, "the file is cut short (" + std::to_string(stated - size_) + " bytes of audio missing)");
    }
    if (stated > tagStart) return Refuse(error, "its tag overlaps the audio");
    if (stated < tagStart) {
      return Refuse(error, std::to_string(tagStart - stated) +
                               " bytes after the audio are not a tag this tool knows; they would be lost");
    }
  } else if (std::max(headerEnd, LeastAudioEnd(info)) > tagStart) {
    // Older files do not state where their audio ends: it ends where the
    // tags begin, after the header and at least a byte of the last frame.
    return Refuse(error, "the file is cut short (its last frame is missing)");
  }
  audioEnd_ = tagStart;
  {
    // The header must stay acceptable with any tag after the audio, down
    // to none: its sizes are judged against the file's.
    EditableFileIo audioOnly(file_.get(), audioEnd_);
    ApeFileInfo again;
    ApeHeaderReader check(&audioOnly);
    if (check.Analyze(&again) != 0) {
      return Refuse(error, std::string("without its tag the file would not be read (") + check.LastFailureText() +
                               ")");
    }
  }

  id3v1_.clear();
  if (hasId3v1_) {
    id3v1_.resize(ApeTag::kId3v1Bytes);
    size_t got = 0;
    if (!file_->ReadAt(size_ - ApeTag::kId3v1Bytes, id3v1_.data(), id3v1_.size(), &got) || got != id3v1_.size()) {
      return Refuse(error, "cannot read its ID3v1 tag: " + file_->LastError());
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
  if (!file_) {
    *error = "no file open";
    return false;
  }
  std::vector<uint8_t> area;
  if (!BuildApeTag(*tag_, &area, error)) return false;
  const size_t id3v1Bytes = keepId3v1_ ? id3v1_.size() : 0;
  if (keepId3v1_) area.insert(area.end(), id3v1_.begin(), id3v1_.end());
  if (audioEnd_ + static_cast<int64_t>(area.size()) > kMaxAddressable) {
    *error = "with this tag the file would reach 2 GiB, more than readers address";
    return false;
  }

  // The old tag area, to compare with and to put back when the new one
  // cannot be written (a full disk).
  std::vector<uint8_t> old(static_cast<size_t>(size_ - audioEnd_));
  size_t got = 0;
  if (!file_->ReadAt(audioEnd_, old.data(), old.size(), &got) || got != old.size()) {
    *error = "cannot read the old tag: " + file_->LastError();
    return false;
  }
  if (old == area) return true;
  auto failed = [&](const char* what) {
    *error = std::string(what) + file_->LastError();
    if (file_->Truncate(audioEnd_) && file_->WriteAt(audioEnd_, old.data(), old.size()) && file_->Flush()) {
      *error += " (the old tag is kept)";
    }
    size_ = std::max<int64_t>(audioEnd_, file_->Size());
    return false;
  };

  // The closing records (the APE footer, the ID3v1 tag) go first, in one
  // small write at their final place: from then on the tag reads as one of
  // the right size whose items are still zeros, so every reader finds the
  // end of the audio where it is, whenever the rest of the write stops.
  const size_t closingBytes = (area.size() > id3v1Bytes ? ApeTag::kFooterBytes : 0) + id3v1Bytes;
  const size_t openingBytes = area.size() - closingBytes;
  const int64_t stop = stopAfter_;
  stopAfter_ = -1;
  auto stopped = [&](size_t written) {
    *error = "stopped after " + std::to_string(written) + " bytes of the tag";
    return false;
  };
  if (!file_->Truncate(audioEnd_)) return failed("cannot cut the old tag off: ");
  size_ = audioEnd_;
  if (stop >= 0 && static_cast<uint64_t>(stop) < closingBytes) return stopped(0);
  if (closingBytes > 0) {
    if (!file_->WriteAt(audioEnd_ + static_cast<int64_t>(openingBytes), area.data() + openingBytes, closingBytes) ||
        !file_->Flush()) {
      return failed("cannot write the tag: ");
    }
    size_ = audioEnd_ + static_cast<int64_t>(area.size());
  }
  size_t opening = openingBytes;
  if (stop >= 0) opening = std::min<size_t>(opening, static_cast<size_t>(stop) - closingBytes);
  if (opening > 0 && !file_->WriteAt(audioEnd_, area.data(), opening)) return failed("cannot write the tag: ");
  if (stop >= 0) return stopped(closingBytes + opening);
  if (!file_->Flush()) return failed("cannot flush the tag to the disk: ");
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

}  // namespace ape
