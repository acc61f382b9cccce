/*
 * Opens a decoding job's input and gives out independent readers over it. Standard input and other
 * streams are read to their end by ReadStream, which returns a byte source held in memory or, past
 * a limit, in a temporary file. A regular file gets no such source: each reader opens it anew by
 * path. Whether a source is present is therefore what separates the two cases in NewReader.
 * Failures return null with one line of text in the caller's error string.
 */
#include "ape/codec/input_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "ape/codec/console.h"
#include "ape/codec/input_platform.h"
#include "ape/container/header_span.h"

namespace ape {
namespace {

// Serves reads from a buffer that does not change after construction, so no read position is kept.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t ReadAt(int64_t offset, void* data, size_t bytes) override {
    if (offset < 0) return -1;
    if (offset >= Size()) return 0;
    // Shortens a read that runs past the end: with 10 bytes held, 4 asked for at offset 8 gives 2.
    // The offset checks above keep the subtraction positive.
    const size_t n = std::min(bytes, static_cast<size_t>(Size() - offset));
    std::memcpy(data, bytes_.data() + offset, n);
    return static_cast<int64_t>(n);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Owns the temporary file and remembers how many bytes were written to it, since SpillFile itself
// does not report a size.
class SpillSource final : public ByteSource {
 public:
  SpillSource(std::unique_ptr<SpillFile> file, int64_t size) : file_(std::move(file)), size_(size) {}
  int64_t Size() const override { return size_; }
  int64_t ReadAt(int64_t offset, void* data, size_t bytes) override {
    if (offset < 0) return -1;
    if (offset >= size_) return 0;
    // The minimum is taken in 64 bits, before narrowing to size_t, so a remainder larger than
    // size_t can hold is not truncated where size_t is 32 bits.
    return file_->ReadAt(offset, data, static_cast<size_t>(std::min<uint64_t>(bytes, static_cast<uint64_t>(size_ - offset))));
  }

 private:
  std::unique_ptr<SpillFile> file_;
  int64_t size_;
};

}  // namespace

// Each pass reads a chunk, checks the limits, stores it and, while still undecided, judges the
// header. Nothing but a complete read returns a source.
std::shared_ptr<ByteSource> ReadStream(FILE* stream, const std::string& name, int64_t memoryLimit,
                                       int64_t maxBytes, std::string* error, bool apeOnly) {
  std::vector<uint8_t> memory;
  std::unique_ptr<SpillFile> spill;
  std::vector<uint8_t> chunk(size_t{1} << 20);
  int64_t total = 0;
  // Until the first bytes are known to begin an APE file's header, each
  // chunk read is measured: a megabyte or two decides it.
  bool judging = apeOnly;
  try {
    for (;;) {
      const size_t got = std::fread(chunk.data(), 1, chunk.size(), stream);
      if (got > 0) {
        total += static_cast<int64_t>(got);
        if (total > maxBytes) {
          *error = name + ": more than " + std::to_string(maxBytes) + " bytes";
          return nullptr;
        }
        // The total already counts the current chunk but memory does not, so the older bytes are
        // moved first and the chunk is appended after them, which keeps the order. With a 64 MiB
        // limit, exactly 64 MiB stays in memory and one byte more moves it all.
        if (spill == nullptr && total > memoryLimit) {
          // Past the memory limit everything moves to a temporary file.
          std::string why;
          spill = CreateSpillFile(&why);
          if (spill == nullptr) {
            *error = name + ": cannot keep it in a temporary file: " + why;
            return nullptr;
          }
          if (!spill->Append(memory.data(), memory.size())) {
            *error = name + ": cannot keep it in a temporary file: " + spill->Error();
            return nullptr;
          }
          // Swapping with an empty vector gives the buffer's storage back; clear() would keep its
          // capacity allocated.
          std::vector<uint8_t>().swap(memory);
        }
        const bool kept = spill != nullptr ? spill->Append(chunk.data(), got)
                                           : (memory.insert(memory.end(), chunk.begin(), chunk.begin() + long(got)), true);
        // The memory branch yields true through the comma operator and reports failure by
        // throwing, so a false value here means spill is set, as the message requires.
        if (!kept) {
          *error = name + ": cannot keep it in a temporary file: " + spill->Error();
          return nullptr;
        }
      }
      // A short count means either the end or a read error; both leave the loop, and ferror tells
      // them apart afterwards.
      const bool ended = got < chunk.size();
      // Held in memory so far: bytes that cannot begin an APE file are
      // refused now. A short stream, and one past the memory limit, the
      // decoder judges.
      if (judging && spill == nullptr) {
        uint64_t needed = 0;
        // Measures everything gathered so far, not just the newest chunk, because a header may run
        // across chunks.
        const HeaderSpan span = MeasureHeader(memory.data(), memory.size(), &needed);
        if (span == HeaderSpan::NotApe) {
          *error = name + ": not an APE file";
          return nullptr;
        }
        // Once the span is settled, later chunks are no longer measured.
        judging = span == HeaderSpan::NeedMore;
      }
      if (ended) break;
    }
  } catch (const std::bad_alloc&) {
    *error = name + ": out of memory";
    return nullptr;
  }
  if (std::ferror(stream)) {
    *error = name + ": cannot read: " + std::strerror(errno);
    return nullptr;
  }
  if (spill != nullptr) return std::make_shared<SpillSource>(std::move(spill), total);
  return std::make_shared<MemorySource>(std::move(memory));
}

InputSource::~InputSource() = default;

std::unique_ptr<InputSource> InputSource::Open(const std::string& path, std::string* error) {
  std::unique_ptr<InputSource> input(new InputSource);
  input->path_ = path;
  input->name_ = path == "-" ? "standard input" : path;
  if (path == "-") {
    // Must come before the first read: in text mode Windows would translate line ends and stop at
    // a Ctrl-Z byte, damaging the audio data.
    SetBinaryMode(stdin);
    input->source_ = ReadStream(stdin, input->name_, kStreamMemoryBytes, kMaxStreamBytes, error, true);
    if (input->source_ == nullptr) return nullptr;
    return input;
  }
  // Only a regular file falls through to the end; folders are refused and other kinds are read as
  // streams.
  InputKind kind = InputKind::RegularFile;
  const std::string why = ProbeInputPath(path.c_str(), &kind);
  if (!why.empty()) {
    *error = path + ": cannot open: " + why;
    return nullptr;
  }
  if (kind == InputKind::Folder) {
    *error = path + ": cannot open: it is a folder";
    return nullptr;
  }
  if (kind == InputKind::Stream) {
    FILE* stream = OpenForReading(path.c_str());
    if (stream == nullptr) {
      *error = path + ": cannot open: " + std::strerror(errno);
      return nullptr;
    }
    input->source_ = ReadStream(stream, input->name_, kStreamMemoryBytes, kMaxStreamBytes, error, true);
    // Closed before the result is tested, so that a failed read does not leak the handle. The
    // source holds its own copy of the bytes.
    std::fclose(stream);
    if (input->source_ == nullptr) return nullptr;
    return input;
  }
  // A named file is opened once now, so that a failure shows here.
  if (input->NewReader(error) == nullptr) return nullptr;
  return input;
}

// Every call returns a new reader with its own position. Stream readers share the one stored
// source, while named files are opened again, so this can fail later even though Open succeeded,
// for instance when the file has been removed meanwhile.
std::unique_ptr<FileIo> InputSource::NewReader(std::string* error) const {
  if (source_ != nullptr) return NewByteSourceReader(source_);
  std::unique_ptr<FileIo> io(CreatePlatformFileIo());
  if (io == nullptr) {
    *error = path_ + ": cannot open: out of memory";
    return nullptr;
  }
  if (io->Open(CommandLineNameToWide(path_.c_str()).get()) != 0) {
    *error = path_ + ": cannot open: " + LastOpenErrorText();
    return nullptr;
  }
  // A file whose size is unknown is turned away here, so callers get a reader that could tell its
  // size when opened.
  if (io->GetSize() < 0) {
    *error = path_ + ": cannot read the file's size";
    return nullptr;
  }
  return io;
}

}  // namespace ape
