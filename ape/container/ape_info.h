#pragma once
#include <cstdint>

#include "ape/container/ape_file_info.h"
#include "ape/container/file_io.h"
#include "ape/container/info_id.h"
#include "ape/container/owner.h"
#include "ape/container/wide_char.h"

namespace ape {

class ApeTag;

// The object that stands for an open APE file: its FileIo, the parsed header
// record and the tag, answering the 1000-range and 3000 queries.
class ApeInfo {
 public:
  // Both constructors set errorCode to 0, or to ErrorCode::InvalidInputFile
  // when the file cannot be opened or its header is refused; a failed object
  // holds nothing and is only to be destroyed. A given tag is taken over
  // (and destroyed with the object) only on success.
  //
  // Opens the file itself with the platform FileIo, which it owns. The tag
  // of a name beginning with "http://" or "m01p://" is read on first use.
  ApeInfo(int32_t* errorCode, const WideChar* fileName, ApeTag* tag = nullptr);
  // Reads through an existing FileIo that the caller keeps alive.
  ApeInfo(int32_t* errorCode, FileIo* io, ApeTag* tag = nullptr);
  virtual ~ApeInfo();

  ApeInfo(const ApeInfo&) = delete;
  ApeInfo& operator=(const ApeInfo&) = delete;

  int32_t LoadFileInformation();
  int32_t Clear();
  InfoValue GetInfo(InfoId id, InfoValue param1 = 0, InfoValue param2 = 0);

  // Typed views of what the queries answer.
  const ApeFileInfo& File() const { return info_; }
  FileIo* Io() const { return io_.Get(); }
  ApeTag* Tag() const { return tag_.Get(); }
  // Copies the WAV file's bytes after its audio (they sit before the tags
  // at the end) into `buffer` of `size` bytes: 0, or -1 when it is too
  // small. Bytes that cannot be read come out as zeros.
  int32_t ReadTerminatingData(uint8_t* buffer, int32_t size);

 private:
  bool loaded_ = false;
  Owner<FileIo> io_;
  Owner<ApeTag> tag_;
  ApeFileInfo info_;
};

}  // namespace ape
