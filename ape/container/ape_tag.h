#pragma once
#include <cstdint>

#include "ape/container/file_io.h"
#include "ape/container/owner.h"
#include "ape/container/wide_char.h"

namespace ape {

// One name/value field of a tag. The value is kept as raw bytes followed by
// two zero bytes, so a text value is terminated both as narrow and as wide
// text.
class ApeTagField {
 public:
  enum : int32_t { ReadOnly = 0x1 };

  // Copies the name and the value; a negative size is taken as 0.
  ApeTagField(const WideChar* name, const void* value, int32_t valueSize, int32_t flags);
  ~ApeTagField() = default;

  ApeTagField(const ApeTagField&) = delete;
  ApeTagField& operator=(const ApeTagField&) = delete;

  const WideChar* GetName() const { return name_.Get(); }
  const char* GetValue() const { return value_.Get(); }
  int32_t GetValueSize() const { return valueSize_; }
  int32_t GetFlags() const { return flags_; }
  bool IsReadOnly() const { return (flags_ & ReadOnly) != 0; }
  // Whether the value reads as text: well-formed UTF-8 without control
  // characters other than tab and line breaks, and not marked as binary
  // (content type 1 in flag bits 1-2). Zero bytes separate the values of
  // an item holding several.
  bool IsText() const;

 private:
  Owner<WideChar> name_;
  Owner<char> value_;
  int32_t flags_;
  int32_t valueSize_;
};

// The tags at the end of an APE file: an ID3v1 tag (the last 128 bytes),
// an APE tag of version 1000 or 2000 ending in a 32-byte footer, or both,
// the APE tag then standing right before the ID3v1 tag. With both, the
// fields are the APE tag's; the ID3v1 tag only counts in the tag bytes.
class ApeTag {
 public:
  static constexpr int32_t kMaxFields = 256;
  static constexpr int32_t kFooterBytes = 32;
  static constexpr int32_t kId3v1Bytes = 128;
  // Limits of what a footer may announce.
  static constexpr int32_t kMaxFooterFields = 65536;
  static constexpr int32_t kMaxFieldAreaBytes = 0x1000000;
  // Footer flags: the tag has a header; this record is the header.
  static constexpr int32_t kTagHasHeader = static_cast<int32_t>(0x80000000u);
  static constexpr int32_t kRecordIsHeader = 0x20000000;

  enum class Kind { None, Id3v1, Ape1000, Ape2000 };

  // Reads through `io`, which stays the caller's. With analyzeNow off, the
  // end of the file is not read until a query needs it.
  ApeTag(FileIo* io, bool analyzeNow = true);
  ~ApeTag();

  ApeTag(const ApeTag&) = delete;
  ApeTag& operator=(const ApeTag&) = delete;

  // Reads the tag, restoring the file position it found. Always 0.
  int32_t Analyze();
  // Bytes at the end of the file that belong to recognised tags (from
  // where the audio ends: with the remains of an interrupted edit, those
  // count too).
  int64_t GetTagBytes();
  // Where the tag that was read ends: the end of the file, unless the file
  // ends in the remains of an interrupted edit (see tag_edit_record.h).
  // -1 when the size cannot be read.
  int64_t GetTagEnd();

  // Index of the field whose name equals `name` with ASCII letters compared
  // case-insensitively, or -1.
  int32_t FindField(const WideChar* name);
  // Stores a copy of the value under `name`; a missing value or a size of 0
  // or less removes the field. A field of the same name is replaced in its
  // slot unless it is read-only (-1). -1 also when the table is full.
  int32_t StoreField(const WideChar* name, const void* value, int32_t valueSize, int32_t flags = 0);
  int32_t RemoveField(int32_t index);
  int32_t ClearFields();
  // Parses one APE tag field from `bytes` (of which `available` may be
  // read) and stores it. -1 for a corrupt field, one that runs past the
  // available bytes, or one that cannot be stored.
  int32_t ParseField(const uint8_t* bytes, int32_t available, int32_t* consumed);
  // Stores text as UTF-8, converting from the ANSI code page unless
  // `isUtf8`. A missing or empty text removes the field (-1 if there is none).
  int32_t StoreTextField(const WideChar* name, const char* text, bool isUtf8);
  int32_t StoreWideTextField(const WideChar* name, const WideChar* text);
  // Stores a fixed-width ID3v1 text with trailing blanks and zeros cut off;
  // a blank text stores nothing. Always 0.
  int32_t StoreId3Text(const WideChar* name, const char* bytes, int32_t length);

  // Whether a 32-byte record is an APE tag footer this reader accepts:
  // "APETAGEX", version up to 2000, at most 65,536 fields, size - 32 at
  // most 16 MiB, and (unless acceptHeader) not marked as a header.
  static bool IsValidFooter(const uint8_t* record, bool acceptHeader);

  // The fields, in the order they were stored.
  int32_t GetFieldCount();
  const ApeTagField* GetField(int32_t index);

  // The tag the fields come from: the APE tag when there is one.
  Kind GetKind();
  bool HasId3Tag();
  bool HasApeTag();
  // Version from the APE tag's footer, or -1 without an APE tag.
  int32_t GetApeTagVersion();
  // Whether every field the APE tag announced was read into its own slot:
  // false when a field was corrupt, its area unreadable, a field was
  // dropped beyond the table or replaced one of the same name. Rewriting
  // an incomplete tag from the table would lose fields. True without an
  // APE tag.
  bool IsComplete();

 private:
  void EnsureAnalyzed() {
    if (!analyzed_) Analyze();
  }
  // Reads the tags at the end of `io`.
  void ReadTags(FileIo* io);
  void ReadId3v1(const uint8_t* tag);
  // Reads the APE tag whose footer ends `endGap` bytes before the end.
  void ReadApeTag(FileIo* io, int64_t fileSize, int32_t endGap);

  Owner<FileIo> io_;
  bool analyzed_ = false;
  int64_t tagBytes_ = 0;
  int64_t tagEnd_ = -1;
  int32_t fieldCount_ = 0;
  Owner<ApeTagField> fields_[kMaxFields];
  bool hasApeTag_ = false;
  int32_t apeTagVersion_ = -1;
  bool hasId3Tag_ = false;
  bool complete_ = true;
};

}  // namespace ape
