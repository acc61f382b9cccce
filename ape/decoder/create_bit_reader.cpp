/*
 * Picks the bit reader for a file version and, from 3900, initialises it with the source's FileIo.
 */
#include <new>

#include "ape/container/info_id.h"
#include "ape/decoder/bit_reader.h"
#include "ape/decoder/decompressor.h"
#include "ape/decoder/range_bit_reader.h"
#include "ape/legacy/legacy_factory.h"

namespace ape {

BitReader* CreateBitReader(Decompressor* source, int32_t version) {
  if (version < 3900) return CreateLegacyBitReader(source, version);
  auto* reader = new (std::nothrow) RangeBitReader();
  if (reader == nullptr) return nullptr;
  FileIo* io = source != nullptr ? reinterpret_cast<FileIo*>(source->GetInfo(InfoId::Io)) : nullptr;
  // A failed Init still returns the reader, so null here means only that allocation failed.
  reader->Init(io, RangeBitReader::kBufferBytes, version);
  return reader;
}

}  // namespace ape
