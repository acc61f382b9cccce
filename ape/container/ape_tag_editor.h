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

// Edits the tag of one APE file in place. Only the tag area after the
// audio (frames and terminating WAV data) is ever written, so an edit costs
// time in proportion to the tag and never touches the audio. The file is
// locked against other editors from reading the tag to the end of the
// edit, and the new tag is written whole beyond the old one before the old
// one is given up (tag_edit_record.h): stopped at any moment, the file
// reads with the old tag or the new one, and the next edit tidies what the
// stopped one left. Files whose audio end cannot be told for sure are
// refused.
class ApeTagEditor {
 public:
  struct Options {
    // How long to wait for another editor of the file to finish.
    uint32_t lockTimeoutMs = 10000;
    // The file gets back the access and modification times it had (see
    // KeepTimes).
    bool keepTime = false;
  };

  // Why Open or Save failed.
  enum class Failure {
    None,
    Open,       // the file cannot be opened for writing (or is not a regular file)
    Locked,     // another editor held it for the whole wait
    NotApe,     // no APE header the reader accepts
    Truncated,  // the file ends before its audio does
    Unsafe,     // its end cannot be told from audio for sure, or the tag would not be read
    Invalid,    // the items cannot make a tag (see BuildApeTag)
    Read,
    Write
  };

  ApeTagEditor();
  ~ApeTagEditor();

  ApeTagEditor(const ApeTagEditor&) = delete;
  ApeTagEditor& operator=(const ApeTagEditor&) = delete;

  // Opens a file (a narrow name, as on the command line) for reading and
  // writing, locks it and reads its tag. False with the reason in *error
  // when it cannot be opened for writing, another editor keeps it, it is no
  // APE file, or it is not safe to edit: it is cut short, ends in a damaged
  // APE tag, or holds bytes after its audio that are no tag this reader
  // knows.
  bool Open(const char* name, std::string* error) { return Open(name, Options{}, error); }
  bool Open(const char* name, const Options& options, std::string* error);
  // The same on a file opened already.
  bool Open(std::unique_ptr<EditableFile> file, std::string* error) { return Open(std::move(file), Options{}, error); }
  bool Open(std::unique_ptr<EditableFile> file, const Options& options, std::string* error);
  // Releases the lock; a Save not made is dropped.
  void Close();

  Failure LastFailure() const { return failure_; }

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
  // reason when the tag cannot be built (see BuildApeTag) or written (the
  // reason says which tag the file holds then), or when the times to keep
  // cannot be set back.
  bool Save(std::string* error);

 private:
  bool Refuse(std::string* error, Failure failure, std::string reason);
  bool Lock(uint32_t timeoutMs, std::string* error);
  bool WriteArea(const std::vector<uint8_t>& area, std::string* error);
  bool RestoreTimes(std::string* error);

  std::unique_ptr<EditableFile> file_;
  std::unique_ptr<FileIo> io_;
  std::unique_ptr<ApeTag> tag_;
  Failure failure_ = Failure::None;
  int64_t size_ = 0;
  int64_t audioEnd_ = 0;
  int64_t tagEnd_ = 0;  // where the tag that was read ends
  ApeTag::Kind kind_ = ApeTag::Kind::None;
  bool readWhole_ = true;
  bool hasId3v1_ = false;
  bool keepId3v1_ = true;
  bool keepTimes_ = false;
  std::vector<uint8_t> id3v1_;
};

}  // namespace ape
