// The buffered byte stream over a file. Reads and writes go to positioned
// file operations, so the stream's position is its own: the buffer holds the
// bytes at [pos, pos + valid) and the logical position is pos + (buf_ptr -
// buffer).
#include "framework/byte_stream.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/log.h"
#include "framework/platform_file.h"

namespace {

using framework::PlatformFile;

// Null selects FirstBar.
std::atomic<AddressNameLength> g_addressRule{nullptr};
// The application's writer; the handles opened through it keep it.
std::atomic<const FileWriter*> g_writer{nullptr};

// A handle for reading holds the platform's open file; one for writing a
// file of the writer it was opened through.
struct WrittenFile {
  // Taken from g_writer at open, so writes, commit and close reach the writer that made `file`
  // even after another is installed. The FileWriter must therefore outlive the handle.
  const FileWriter* writer;
  void* file;
};
// `file` has no tag of its own: this cast holds only for URL_RDONLY handles, and OutputOf only for
// URL_WRONLY ones.
PlatformFile* FileOf(URLContext* h) { return static_cast<PlatformFile*>(h->file); }
WrittenFile* OutputOf(URLContext* h) { return static_cast<WrittenFile*>(h->file); }

// The fallback rule: "a|b|2" gives 1, and a text without a bar gives its full length.
size_t FirstBar(const char* address) {
  const char* bar = std::strchr(address, '|');
  return bar != nullptr ? size_t(bar - address) : std::strlen(address);
}

// `text` need not end at `length`. The copy comes from malloc and is released with std::free.
char* CopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Frees a handle; an output not committed by then is discarded.
void FreeHandle(URLContext* h) {
  if (h == nullptr) return;
  if (h->flags == URL_WRONLY) {
    // Null when OpenHandle gives up before a WrittenFile exists.
    if (WrittenFile* output = OutputOf(h)) {
      output->writer->close(output->file);
      delete output;
    }
  } else {
    framework::PlatformFileClose(FileOf(h));
  }
  std::free(h->filename);
  std::free(h->parameter);
  std::free(h);
}

// A handle on `address`: for reading, opens its name part and keeps the
// text after the "|" that ends it as the parameter; for writing, the file
// the whole address names.
int OpenHandle(const char* address, int flags, URLContext** out) {
  *out = nullptr;
  if (address == nullptr) return FW_ERROR_INVAL;
  const size_t length = std::strlen(address);
  size_t nameLength = flags == URL_WRONLY ? length : url_address_name_length(address);
  // The application's rule may answer more than the string holds; the length is capped before it
  // serves as an index and a copy size.
  if (nameLength > length) nameLength = length;
  // For "x.cue|2" the name length is 5, so `bar` points at the "|" and the parameter is "2". When
  // writing, the length is the whole address and there is no parameter.
  const char* bar = nameLength < length ? address + nameLength : nullptr;
  if (nameLength == 0) return FW_ERROR_NOENT;
  auto* h = static_cast<URLContext*>(std::calloc(1, sizeof(URLContext)));
  if (h == nullptr) return FW_ERROR_NOMEM;
  // Set ahead of the failure paths, because FreeHandle decides by it what `file` is; calloc has
  // left the other fields null.
  h->flags = flags;
  h->filename = CopyText(address, std::strlen(address));
  char* name = CopyText(address, nameLength);
  if (bar != nullptr) h->parameter = CopyText(bar + 1, std::strlen(bar + 1));
  if (h->filename == nullptr || name == nullptr || (bar != nullptr && h->parameter == nullptr)) {
    std::free(name);
    FreeHandle(h);
    return FW_ERROR_NOMEM;
  }
  std::string why;
  if (flags == URL_WRONLY) {
    const FileWriter* writer = g_writer.load();
    if (writer == nullptr) {
      why = std::string(name) + ": cannot write: the application has not handed the framework a file writer";
    } else {
      char text[512] = "";
      void* file = writer->open(name, text, int(sizeof text));
      if (file != nullptr) {
        h->file = new (std::nothrow) WrittenFile{writer, file};
        if (h->file == nullptr) {
          // FreeHandle reaches the writer's file only through a WrittenFile, so without one the
          // file has to be closed here.
          writer->close(file);
          why = "out of memory";
        }
      } else {
        why = text;
      }
    }
  } else {
    h->file = framework::PlatformFileOpen(name);
    if (h->file == nullptr) why = framework::PlatformLastErrorText();
  }
  std::free(name);
  // Any failure to open ends as FW_ERROR_NOENT; the actual reason goes only to the log.
  if (h->file == nullptr) {
    FreeHandle(h);
    av_log(nullptr, AV_LOG_ERROR, "%s", why.c_str());
    return FW_ERROR_NOENT;
  }
  *out = h;
  return 0;
}

// Clears `s` without freeing what it held, so a stream that is still open must be closed or
// abandoned first.
int InitStream(ByteIOContext* s, int writing) {
  std::memset(s, 0, sizeof(*s));
  s->buffer = static_cast<unsigned char*>(std::malloc(BYTE_STREAM_BUFFER_SIZE));
  if (s->buffer == nullptr) return FW_ERROR_NOMEM;
  s->buffer_size = BYTE_STREAM_BUFFER_SIZE;
  s->buf_ptr = s->buffer;
  s->buf_end = s->buffer;
  s->write_flag = writing;
  return 0;
}

// Counts bytes fetched for reading; on an output stream buf_end stays at the buffer's start, so
// this is 0.
int64_t Valid(const ByteIOContext* s) { return s->buf_end - s->buffer; }

// Writes the pending output; opens a deferred output first.
int FlushOutput(ByteIOContext* s) {
  int32_t pending = int32_t(s->buf_ptr - s->buffer);
  // With nothing pending a deferred output is not opened, so closing a stream that was never
  // written creates no file. An earlier failure is still reported.
  if (pending == 0) return s->error ? FW_ERROR_IO : 0;
  if (s->handle == nullptr && s->deferred_name != nullptr) {
    URLContext* h = nullptr;
    if (OpenHandle(s->deferred_name, URL_WRONLY, &h) != 0) s->error = 1;
    s->handle = h;
  }
  if (s->handle == nullptr ||
      OutputOf(s->handle)->writer->write_at(OutputOf(s->handle)->file, s->pos, s->buffer, pending) != 0) {
    // `position` is the furthest end written, not the last one: after 100 bytes, going back to 0
    // and rewriting 10 leaves it at 100.
    s->error = 1;
  } else if (s->pos + pending > s->handle->position) {
    s->handle->position = s->pos + pending;
  }
  // Done after a failure too: the buffer is emptied so that bio_write has room again, and the
  // sticky `error` records the loss.
  s->pos += pending;
  s->buf_ptr = s->buffer;
  return s->error ? FW_ERROR_IO : 0;
}

}  // namespace

extern "C" {

void url_set_address_rule(AddressNameLength rule) { g_addressRule.store(rule); }

size_t url_address_name_length(const char* address) {
  if (address == nullptr) return 0;
  const AddressNameLength rule = g_addressRule.load();
  return rule != nullptr ? rule(address) : FirstBar(address);
}

void bio_set_file_writer(const FileWriter* writer) { g_writer.store(writer); }

int bio_open(ByteIOContext* s, const char* address, int flags) {
  if (s == nullptr || (flags != URL_RDONLY && flags != URL_WRONLY)) return FW_ERROR_INVAL;
  int result = InitStream(s, flags == URL_WRONLY);
  if (result != 0) return result;
  result = OpenHandle(address, flags, &s->handle);
  // A failed open leaves the stream zeroed, so a later bio_close finds nothing to flush or free.
  if (result != 0) {
    std::free(s->buffer);
    std::memset(s, 0, sizeof(*s));
  }
  return result;
}

int bio_open_deferred(ByteIOContext* s, const char* address) {
  if (s == nullptr || address == nullptr || *address == '\0') return FW_ERROR_INVAL;
  int result = InitStream(s, 1);
  if (result != 0) return result;
  // Only the name is kept; a name that cannot be opened shows up at the first flush that has
  // bytes.
  s->deferred_name = CopyText(address, std::strlen(address));
  if (s->deferred_name == nullptr) {
    std::free(s->buffer);
    std::memset(s, 0, sizeof(*s));
    return FW_ERROR_NOMEM;
  }
  return 0;
}

int bio_close(ByteIOContext* s) {
  if (s == nullptr) return 0;
  int result = 0;
  // The order matters: pending bytes must be in the file before commit makes it final, and
  // FreeHandle comes last because closing an uncommitted file drops it.
  if (s->write_flag) result = FlushOutput(s);
  if (s->write_flag && s->handle != nullptr && OutputOf(s->handle)->writer->commit(OutputOf(s->handle)->file) != 0)
    result = FW_ERROR_IO;
  FreeHandle(s->handle);
  std::free(s->deferred_name);
  std::free(s->buffer);
  std::memset(s, 0, sizeof(*s));
  return result;
}

void bio_abandon(ByteIOContext* s) {
  if (s == nullptr) return;
  // Reached without a flush or commit, so bytes still in the buffer are lost along with the file.
  FreeHandle(s->handle);
  std::free(s->deferred_name);
  std::free(s->buffer);
  std::memset(s, 0, sizeof(*s));
}

void bio_release(ByteIOContext* s) {
  // The result is not returned here, but `error` stays set and bio_close reports it.
  if (s != nullptr && s->write_flag && s->buffer != nullptr) FlushOutput(s);
}

int64_t bio_tell(ByteIOContext* s) {
  if (s == nullptr || s->buffer == nullptr) return -1;
  // Holds for both directions: pos 32768 with buf_ptr 100 bytes into the buffer gives 32868.
  return s->pos + (s->buf_ptr - s->buffer);
}

int64_t bio_seek(ByteIOContext* s, int64_t offset, int whence) {
  if (s == nullptr || s->buffer == nullptr) return -1;
  int64_t base;
  switch (whence) {
    case 0:
      base = 0;
      break;
    case 1:
      base = bio_tell(s);
      break;
    case 2:
      if (s->write_flag) {
        int64_t end = s->handle != nullptr ? url_size(s->handle) : 0;
        int64_t pendingEnd = bio_tell(s);
        if (end < 0) return -1;
        // The end of an output is the larger of what was written and where the pending bytes
        // reach. With 100 bytes written and 10 pending from offset 0, it is 100.
        base = end > pendingEnd ? end : pendingEnd;
      } else {
        if (s->handle == nullptr) return -1;
        base = url_size(s->handle);
        if (base < 0) return -1;
      }
      break;
    default:
      return -1;
  }
  // `base` is not negative here, so only a positive offset can overflow. Refusing before anything
  // is changed keeps the old position.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  int64_t target = base + offset;
  if (s->write_flag) {
    // Pending bytes belong at the old `pos`, so they have to go out before it moves.
    if (FlushOutput(s) != 0) return -1;
    s->pos = target;
  } else if (target >= s->pos && target <= s->pos + Valid(s)) {
    // Inside the buffered range only buf_ptr moves. With pos 1000 and 500 valid bytes, target 1200
    // sets it 200 bytes in; target 1500 leaves nothing buffered, and the next read fetches from
    // there.
    s->buf_ptr = s->buffer + (target - s->pos);
  } else {
    s->pos = target;
    // Equal pointers mean an empty buffer, which makes the next bio_read fetch at the new `pos`.
    s->buf_ptr = s->buf_end = s->buffer;
  }
  // Unbuffered reads go on from the target of the last seek.
  if (!s->write_flag && s->handle != nullptr) s->handle->position = target;
  // A seek clears the end mark but not `error`.
  s->eof_reached = 0;
  return target;
}

int bio_read(ByteIOContext* s, unsigned char* buffer, int count) {
  if (s == nullptr || s->buffer == nullptr || s->write_flag || s->handle == nullptr ||
      buffer == nullptr || count <= 0) {
    return 0;
  }
  PlatformFile* file = FileOf(s->handle);
  int done = 0;
  while (done < count) {
    int64_t available = s->buf_end - s->buf_ptr;
    if (available > 0) {
      int take = available < count - done ? int(available) : count - done;
      std::memcpy(buffer + done, s->buf_ptr, size_t(take));
      s->buf_ptr += take;
      done += take;
      continue;
    }
    // The buffer is used up. The position must be worked out before the pointers are reset, since
    // it depends on them.
    int64_t position = bio_tell(s);
    s->pos = position;
    s->buf_ptr = s->buf_end = s->buffer;
    int32_t n;
    if (count - done >= s->buffer_size) {
      // A large request goes straight to the caller's buffer.
      n = framework::PlatformFileReadAt(file, position, buffer + done, count - done);
      if (n > 0) {
        done += n;
        // The buffer stays empty on this path, so `pos` itself has to step over the bytes
        // delivered.
        s->pos = position + n;
      }
    } else {
      n = framework::PlatformFileReadAt(file, position, s->buffer, s->buffer_size);
      if (n > 0) s->buf_end = s->buffer + n;
    }
    // This is the end of what was fetched, not what the caller received: a 100-byte read that
    // fills the buffer from offset 0 leaves it at 32768.
    s->handle->position = position + (n > 0 ? n : 0);
    if (n <= 0) {
      if (n < 0) s->error = 1;
      // Set only when a fetch yields nothing, on failure as well. Reading exactly 100 bytes of a
      // 100-byte file leaves it clear; asking for 200 returns 100 and sets it.
      s->eof_reached = 1;
      break;
    }
  }
  return done;
}

void bio_write(ByteIOContext* s, const unsigned char* buffer, int count) {
  if (s == nullptr || s->buffer == nullptr || !s->write_flag || buffer == nullptr || count <= 0) {
    return;
  }
  while (count > 0) {
    int room = int(s->buffer + s->buffer_size - s->buf_ptr);
    int take = room < count ? room : count;
    std::memcpy(s->buf_ptr, buffer, size_t(take));
    s->buf_ptr += take;
    buffer += take;
    count -= take;
    // Flushing as soon as the buffer is full guarantees room on each pass; otherwise `take` could
    // be 0 and the loop would not end. Writing 40000 bytes into an empty buffer flushes 32768 and
    // leaves 7232 pending.
    if (s->buf_ptr == s->buffer + s->buffer_size) FlushOutput(s);
  }
}

int bio_flush(ByteIOContext* s) {
  if (s == nullptr || s->buffer == nullptr) return FW_ERROR_INVAL;
  return s->write_flag ? FlushOutput(s) : 0;
}

// A null stream counts as ended.
int bio_eof(ByteIOContext* s) { return s == nullptr || s->eof_reached; }

URLContext* bio_handle(ByteIOContext* s) { return s != nullptr ? s->handle : nullptr; }

int64_t url_size(URLContext* h) {
  if (h == nullptr) return FW_ERROR_INVAL;
  // Bytes still in the stream's buffer are not included, which is why bio_seek also looks at
  // bio_tell.
  if (h->flags == URL_WRONLY) return h->position;
  int64_t size = framework::PlatformFileSize(FileOf(h));
  return size < 0 ? FW_ERROR_IO : size;
}

int url_read_direct(URLContext* h, unsigned char* buffer, int count) {
  if (h == nullptr || buffer == nullptr || count < 0 || h->flags != URL_RDONLY) {
    return FW_ERROR_INVAL;
  }
  // Starts at the handle's position, past anything the stream has buffered but not delivered. To
  // go on from bio_tell, call bio_seek with offset 0 and whence 1 first.
  int32_t n = framework::PlatformFileReadAt(FileOf(h), h->position, buffer, count);
  if (n < 0) return FW_ERROR_IO;
  h->position += n;
  return n;
}

const char* url_filename(URLContext* h) { return h != nullptr ? h->filename : nullptr; }

const char* url_get_parm(ByteIOContext* s, int index) {
  if (s == nullptr || s->handle == nullptr || index != 0) return nullptr;
  // "x.cue|" gives an empty text, while "x.cue" gives null.
  return s->handle->parameter;
}

}  // extern "C"
