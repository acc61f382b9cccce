#include "ape/container/ape_tag.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ape/container/file_prefix_io.h"
#include "ape/container/id3_genres.h"
#include "ape/container/tag_edit_record.h"
#include "ape/container/text_convert.h"

namespace ape {
namespace {
// Builds the value byte by byte, so neither alignment nor the machine's byte order matters. Values
// from 0x80000000 up come out negative, which callers have to expect in sizes and counts.
int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                              (uint32_t{p[3]} << 24));
}

size_t WideLength(const WideChar* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

WideChar FoldAscii(WideChar c) { return (c >= u'A' && c <= u'Z') ? static_cast<WideChar>(c + 32) : c; }

bool SameName(const WideChar* a, const WideChar* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  }
  // Equal only if both names ended together; "Art" does not match "Artist".
  return *a == *b;
}

// Length of a well-formed UTF-8 sequence at p (at most `left` bytes), or 0.
size_t Utf8Sequence(const uint8_t* p, size_t left) {
  const uint8_t lead = p[0];
  size_t span;
  uint32_t c;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 would exceed 0x10FFFF, so
  // neither range is accepted.
  if (lead >= 0xC2 && lead <= 0xDF) {
    span = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    span = 3;
    c = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    span = 4;
    c = lead & 0x07u;
  } else {
    return 0;
  }
  if (span > left) return 0;
  for (size_t i = 1; i < span; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3Fu);
  }
  // The smallest code that needs this many bytes. E2 82 AC decodes to 0x20AC and passes; E0 80 80
  // decodes to 0, below 0x800, and is refused as overlong.
  const uint32_t minimum = span == 2 ? 0x80 : (span == 3 ? 0x800 : 0x10000);
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  return span;
}
}  // namespace

ApeTagField::ApeTagField(const WideChar* name, const void* value, int32_t valueSize, int32_t flags)
    : flags_(flags), valueSize_(valueSize < 0 ? 0 : valueSize) {
  const size_t nameLength = name == nullptr ? 0 : WideLength(name);
  auto* nameCopy = new WideChar[nameLength + 1];
  if (nameLength > 0) std::memcpy(nameCopy, name, nameLength * sizeof(WideChar));
  nameCopy[nameLength] = 0;
  name_.Assign(nameCopy, true);

  auto* valueCopy = new char[static_cast<size_t>(valueSize_) + 2];
  if (valueSize_ > 0 && value != nullptr) std::memcpy(valueCopy, value, static_cast<size_t>(valueSize_));
  valueCopy[valueSize_] = 0;
  valueCopy[valueSize_ + 1] = 0;
  value_.Assign(valueCopy, true);
}

bool ApeTagField::IsText() const {
  // Only content type 1 is ruled out by the flags; other types are judged by their bytes, and an
  // empty value counts as text.
  if ((flags_ & 0x6) == 0x2) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(value_.Get());
  size_t left = static_cast<size_t>(valueSize_);
  while (left > 0) {
    if (*p < 0x20 && *p != 0 && *p != '\t' && *p != '\n' && *p != '\r') return false;
    if (*p == 0x7F) return false;
    const size_t span = Utf8Sequence(p, left);
    if (span == 0) return false;
    p += span;
    left -= span;
  }
  return true;
}

ApeTag::ApeTag(FileIo* io, bool analyzeNow) {
  io_.Assign(io, false, false);
  if (analyzeNow) Analyze();
}

ApeTag::~ApeTag() {
  ClearFields();
  io_.Release();
}

bool ApeTag::IsValidFooter(const uint8_t* record, bool acceptHeader) {
  if (std::memcmp(record, "APETAGEX", 8) != 0) return false;
  const int32_t version = Le32(record + 8);
  const int32_t size = Le32(record + 12);
  const int32_t fields = Le32(record + 16);
  const int32_t flags = Le32(record + 20);
  if (version > 2000 || fields > kMaxFooterFields) return false;
  // Compared in 64 bits: a size near the bottom of the 32-bit range must not
  // wrap into an acceptable one.
  if (int64_t{size} - kFooterBytes > kMaxFieldAreaBytes) return false;
  if (!acceptHeader && (flags & kRecordIsHeader) != 0) return false;
  return true;
}

int32_t ApeTag::Analyze() {
  ClearFields();
  tagBytes_ = 0;
  tagEnd_ = -1;
  analyzed_ = true;
  hasId3Tag_ = false;
  hasApeTag_ = false;
  apeTagVersion_ = -1;
  complete_ = true;
  FileIo* io = io_.Get();
  if (io == nullptr) return 0;
  const int64_t resumeAt = io->GetPosition();
  const int64_t size = io->GetSize();

  // The remains of an interrupted edit: the tag is read where they say it
  // ends, and everything after the audio counts as the tag's.
  TagEditRemains remains;
  if (size >= 0 && FindTagEditRecordAtEnd(io, size, &remains)) {
    FilePrefixIo prefix(io, remains.tagEnd);
    ReadTags(&prefix);
    tagBytes_ = size - remains.audioEnd;
    tagEnd_ = remains.tagEnd;
  } else {
    ReadTags(io);
    tagEnd_ = size;
  }
  if (resumeAt >= 0) io->Seek(resumeAt, SeekOrigin::Begin);
  return 0;
}

void ApeTag::ReadTags(FileIo* io) {
  uint8_t id3[kId3v1Bytes] = {};
  uint32_t got = 0;
  const int64_t size = io->GetSize();
  // A valid footer in the last 32 bytes says more than three letters 128
  // bytes back, which may well lie inside an APE tag's values.
  const bool endsInApeFooter = io->Seek(-kFooterBytes, SeekOrigin::End) == 0 &&
                               io->Read(id3, kFooterBytes, &got) == 0 && got == kFooterBytes &&
                               IsValidFooter(id3, false);
  if (!endsInApeFooter && io->Seek(-kId3v1Bytes, SeekOrigin::End) == 0 && io->Read(id3, sizeof id3, &got) == 0 &&
      got == sizeof id3 && std::memcmp(id3, "TAG", 3) == 0) {
    hasId3Tag_ = true;
    tagBytes_ += kId3v1Bytes;
    // An APE tag right before the ID3v1 tag is the file's tag; its bytes
    // are not audio.
    ReadApeTag(io, size, kId3v1Bytes);
    if (!hasApeTag_) ReadId3v1(id3);
  } else {
    ReadApeTag(io, size, 0);
  }
  // An edit stopped after the new tag came to the end: the bytes between
  // the audio and the tag are the edit's.
  int64_t audioEnd = 0;
  if (size >= 0 && tagBytes_ > 0 && FindTagEditRecordBeforeTag(io, size, tagBytes_, &audioEnd)) {
    tagBytes_ = size - audioEnd;
  }
}

void ApeTag::ReadId3v1(const uint8_t* tag) {
  const auto* text = reinterpret_cast<const char*>(tag);
  StoreId3Text(u"Artist", text + 33, 30);
  StoreId3Text(u"Album", text + 63, 30);
  StoreId3Text(u"Title", text + 3, 30);
  // 28 bytes rather than 30, because the track number is taken from byte 126, which a 30-byte
  // comment would cover.
  StoreId3Text(u"Comment", text + 97, 28);
  StoreId3Text(u"Year", text + 93, 4);
  char track[8];
  std::snprintf(track, sizeof track, "%d", static_cast<int>(tag[126]));
  StoreTextField(u"Track", track, false);
  StoreWideTextField(u"Genre", Id3GenreName(tag[127]));
}

void ApeTag::ReadApeTag(FileIo* io, int64_t fileSize, int32_t endGap) {
  uint8_t footer[kFooterBytes] = {};
  uint32_t got = 0;
  fileSize -= endGap;  // the bytes up to the end of the APE tag
  if (fileSize < kFooterBytes || io->Seek(-(kFooterBytes + endGap), SeekOrigin::End) != 0 ||
      io->Read(footer, sizeof footer, &got) != 0 || got != sizeof footer || !IsValidFooter(footer, false)) {
    return;
  }
  const int32_t size = Le32(footer + 12);
  const int32_t fields = Le32(footer + 16);
  const bool hasHeader = (Le32(footer + 20) & kTagHasHeader) != 0;
  // A size smaller than the footer itself, or a tag larger than the file,
  // cannot be real: such a record is not taken as a tag, so the audio data
  // is not cut by a bogus count.
  const int64_t occupied = int64_t{size} + (hasHeader ? kFooterBytes : 0);
  if (size < kFooterBytes || occupied > fileSize) return;

  hasApeTag_ = true;
  apeTagVersion_ = Le32(footer + 8);
  tagBytes_ += occupied;

  const int32_t areaBytes = size - kFooterBytes;
  if (areaBytes == 0) return;  // no room for any field
  complete_ = false;
  std::unique_ptr<uint8_t[]> area(new (std::nothrow) uint8_t[static_cast<size_t>(areaBytes)]);
  if (!area) return;
  if (io->Seek(-(size + endGap), SeekOrigin::End) != 0 ||
      io->Read(area.get(), static_cast<uint32_t>(areaBytes), &got) != 0 || got != static_cast<uint32_t>(areaBytes)) {
    return;
  }
  int32_t location = 0;
  bool eachInItsSlot = true;
  int32_t i = 0;
  for (; i < fields; ++i) {
    int32_t consumed = 0;
    const int32_t before = fieldCount_;
    if (ParseField(area.get() + location, areaBytes - location, &consumed) != 0) break;
    // A field with a value takes a new slot; an empty one takes none and
    // must not have removed an earlier field.
    const bool empty = Le32(area.get() + location) == 0;
    if (fieldCount_ != before + (empty ? 0 : 1)) eachInItsSlot = false;
    location += consumed;
  }
  complete_ = i == fields && eachInItsSlot;
}

int64_t ApeTag::GetTagBytes() {
  EnsureAnalyzed();
  return tagBytes_;
}

int64_t ApeTag::GetTagEnd() {
  EnsureAnalyzed();
  return tagEnd_;
}

int32_t ApeTag::FindField(const WideChar* name) {
  EnsureAnalyzed();
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < fieldCount_; ++i) {
    if (SameName(fields_[i]->GetName(), name)) return i;
  }
  return -1;
}

int32_t ApeTag::StoreField(const WideChar* name, const void* value, int32_t valueSize, int32_t flags) {
  // Must come before storing: Analyze begins with ClearFields, so a delayed first read would wipe
  // out a field stored earlier.
  EnsureAnalyzed();
  if (name == nullptr) return -1;
  const bool removing = value == nullptr || valueSize <= 0;
  const int32_t index = FindField(name);
  int32_t slot = index;
  if (index < 0) {
    if (removing) return 0;
    if (fieldCount_ >= kMaxFields) return -1;  // later fields are dropped
    slot = fieldCount_;
  } else {
    if (fields_[index]->IsReadOnly()) return -1;
    if (removing) return RemoveField(index);
  }
  // The new field copies its data before the slot is reassigned, so the value may come from the
  // field being replaced, and a null result leaves the old field in place.
  auto* field = new (std::nothrow) ApeTagField(name, value, valueSize, flags);
  if (field == nullptr) return -1;
  fields_[slot].Assign(field);
  if (index < 0) ++fieldCount_;
  return 0;
}

// Closes the gap so the used slots stay contiguous and in stored order: removing index 1 of 4
// moves 2 to 1 and 3 to 2. The text methods rely on -1 being refused when FindField finds nothing.
int32_t ApeTag::RemoveField(int32_t index) {
  if (index < 0 || index >= fieldCount_) return -1;
  fields_[index].Release();
  for (int32_t i = index; i + 1 < fieldCount_; ++i) {
    fields_[i].Assign(fields_[i + 1].Detach());
  }
  --fieldCount_;
  return 0;
}

// Leaves analyzed_ and the tag byte count alone, so cleared fields do not come back with the next
// query.
int32_t ApeTag::ClearFields() {
  for (int32_t i = 0; i < fieldCount_; ++i) fields_[i].Release();
  fieldCount_ = 0;
  return 0;
}

// A field is a 4-byte value size, 4 bytes of flags, a zero-terminated name and the value.
int32_t ApeTag::ParseField(const uint8_t* bytes, int32_t available, int32_t* consumed) {
  *consumed = 0;
  if (bytes == nullptr || available < 8) return -1;
  const int32_t valueSize = Le32(bytes);
  const int32_t flags = Le32(bytes + 4);
  if (valueSize < 0) return -1;
  // The name's terminator must come early enough to leave room for the
  // value; a field without one, or whose value would run past the available
  // bytes, is corrupt.
  const int64_t limit = int64_t{available} - valueSize - 8;
  const auto* name = reinterpret_cast<const char*>(bytes + 8);
  int64_t nameLength = -1;
  // With 20 bytes available and a 5-byte value the limit is 7, so the name has at most 6
  // characters: 8 + 6 + 1 + 5 = 20. A limit of 0 or less finds no terminator and the field is
  // refused.
  for (int64_t i = 0; i < limit; ++i) {
    const auto c = static_cast<signed char>(name[i]);
    if (c == 0) {
      nameLength = i;
      break;
    }
    // As signed values, bytes from 0x80 up are negative and fail the first test, leaving only
    // printable ASCII.
    if (c < 0x20 || c > 0x7E) return -1;
  }
  if (nameLength < 0) return -1;
  const auto wideName = Utf8ToWide(name);
  *consumed = static_cast<int32_t>(8 + nameLength + 1 + valueSize);
  // The flags are kept as read, so a field marked read-only in the file refuses a later one of the
  // same name.
  return StoreField(wideName.get(), name + nameLength + 1, valueSize, flags);
}

int32_t ApeTag::StoreTextField(const WideChar* name, const char* text, bool isUtf8) {
  if (text == nullptr || text[0] == '\0') return RemoveField(FindField(name));
  if (isUtf8) return StoreField(name, text, static_cast<int32_t>(std::strlen(text)), 0);
  const auto utf8 = AnsiToUtf8(text);
  return StoreField(name, utf8.get(), static_cast<int32_t>(std::strlen(utf8.get())), 0);
}

int32_t ApeTag::StoreWideTextField(const WideChar* name, const WideChar* text) {
  if (text == nullptr || text[0] == 0) return RemoveField(FindField(name));
  const auto utf8 = WideToUtf8(text);
  return StoreTextField(name, utf8.get(), true);
}

int32_t ApeTag::StoreId3Text(const WideChar* name, const char* bytes, int32_t length) {
  if (length < 0) length = 0;
  auto copy = std::make_unique<char[]>(static_cast<size_t>(length) + 1);  // zero-filled
  if (length > 0) std::memcpy(copy.get(), bytes, static_cast<size_t>(length));
  // Starts at the extra zero byte and works back: "Abba" padded with 26 blanks is stored as 4
  // bytes, and an all-blank text becomes empty.
  for (int32_t i = length; i >= 0 && (copy[i] == ' ' || copy[i] == '\0'); --i) copy[i] = '\0';
  StoreTextField(name, copy.get(), false);
  return 0;
}

int32_t ApeTag::GetFieldCount() {
  EnsureAnalyzed();
  return fieldCount_;
}

// The field remains the tag's; the pointer must not be used after that field is replaced, removed
// or cleared.
const ApeTagField* ApeTag::GetField(int32_t index) {
  EnsureAnalyzed();
  return index >= 0 && index < fieldCount_ ? fields_[index].Get() : nullptr;
}

ApeTag::Kind ApeTag::GetKind() {
  EnsureAnalyzed();
  // IsValidFooter admits versions up to 2000, so only exactly 2000 gives Ape2000 and anything
  // lower counts as Ape1000.
  if (hasApeTag_) return apeTagVersion_ >= 2000 ? Kind::Ape2000 : Kind::Ape1000;
  if (hasId3Tag_) return Kind::Id3v1;
  return Kind::None;
}

bool ApeTag::HasId3Tag() {
  EnsureAnalyzed();
  return hasId3Tag_;
}

bool ApeTag::HasApeTag() {
  EnsureAnalyzed();
  return hasApeTag_;
}

int32_t ApeTag::GetApeTagVersion() {
  EnsureAnalyzed();
  return apeTagVersion_;
}

bool ApeTag::IsComplete() {
  EnsureAnalyzed();
  return complete_;
}

}  // namespace ape
