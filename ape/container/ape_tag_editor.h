#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ape/container/ape_file_info.h"
#include "ape/container/ape_tag.h"
#include "ape/container/editable_file.h"
#include "ape/container/file_io.h"

namespace ape {

// Edits the tag of one APE file in place. Only the tag area at the end is
// ever written: the file is cut back to where its audio ends (frames and
// terminating WAV data) and the new tag follows, so an edit costs time in
// proportion to the tag, and a crash during one can cost the tag but never
// the audio. Files whose audio end cannot be told for sure are refused.
class ApeTagEditor {
 public:
  ApeTagEditor();
  ~ApeTagEditor();

  ApeTagEditor(const ApeTagEditor&) = delete;
  ApeTagEditor& operator=(const ApeTagEditor&) = delete;

  // Opens a file (a narrow name, as on the command line) for reading and
  // writing and reads its tag. False with the reason in *error when it
  // cannot be opened for writing, is no APE file, or is not safe to edit:
  // it is cut short, ends in a damaged APE tag, or holds bytes after its
  // audio that are no tag this reader knows.
  bool Open(const char* name, std::string* error);
  // The same on a file opened already.
  bool Open(std::unique_ptr<EditableFile> file, std::string* error);

  // The items, to read and change before Save: those of the APE tag, or,
  // without one, those of an ID3v1 tag (without a track 0 or an undefined
  // genre, which only stand for empty fields there).
  ApeTag& Tag() { return *tag_; }
  // Whether the APE tag was read whole (see ApeTag::IsComplete): saving a
  // tag that was not would lose the items that could not be read.
  bool TagReadWhole() const { return readWhole_; }
  ApeTag::Kind Kind() const { return kind_; }
  bool HasId3v1() const { return hasId3v1_; }
  // The ID3v1 tag is dropped by the next Save instead of kept last.
  void DropId3v1() { keepId3v1_ = false; }
  int64_t AudioEnd() const { return audioEnd_; }
  // Save gives the file back the access and modification times it had when
  // it was opened, as if the tag had not been touched.
  void KeepTimes(bool keep) { keepTimes_ = keep; }

  // Writes the items as an APE tag of version 2000 with header and footer
  // (no APE tag when no item is left), followed by the ID3v1 tag if kept.
  // Nothing is written when the tag area would not change. False with the
  // reason when the tag cannot be built (see BuildApeTag) or written, or
  // when the times to keep cannot be set back.
  bool Save(std::string* error);

  // Test seam: the next Save stops as a crash would, after cutting the file
  // back and writing this many bytes of the new tag area.
  void StopSaveAfter(int64_t bytes) { stopAfter_ = bytes; }

 private:
  bool Refuse(std::string* error, std::string reason);

  std::unique_ptr<EditableFile> file_;
  std::unique_ptr<FileIo> io_;
  std::unique_ptr<ApeTag> tag_;
  int64_t size_ = 0;
  int64_t audioEnd_ = 0;
  ApeTag::Kind kind_ = ApeTag::Kind::None;
  bool readWhole_ = true;
  bool hasId3v1_ = false;
  bool keepId3v1_ = true;
  bool keepTimes_ = false;
  std::vector<uint8_t> id3v1_;
  int64_t stopAfter_ = -1;
};

}  // namespace ape
