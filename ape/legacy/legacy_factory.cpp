// Placeholder until the legacy decoder lands: no legacy reader, and a
// decompressor that refuses every file with -1.
#include "ape/legacy/legacy_factory.h"

#include "ape/container/ape_info.h"
#include "ape/container/error_code.h"
#include "ape/decoder/decompressor.h"

namespace ape {
namespace {
class RefusingDecompressor final : public Decompressor {
 public:
  RefusingDecompressor(int32_t* errorCode, ApeInfo* info) : info_(info) { *errorCode = ErrorCode::Undefined; }
  int32_t GetData(void*, int32_t, int32_t* retrieved) override {
    if (retrieved) *retrieved = 0;
    return ErrorCode::Undefined;
  }
  int32_t Seek(int32_t) override { return ErrorCode::Undefined; }
  InfoValue GetInfo(InfoId id, InfoValue p1, InfoValue p2) override { return info_->GetInfo(id, p1, p2); }

 private:
  Owner<ApeInfo> info_;
};
}  // namespace

BitReader* CreateLegacyBitReader(Decompressor*, int32_t) { return nullptr; }

Decompressor* NewLegacyDecompressor(int32_t* errorCode, ApeInfo* info, int32_t, int32_t) {
  return new RefusingDecompressor(errorCode, info);
}

}  // namespace ape
