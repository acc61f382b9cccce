/*
 * Decodes a channel's residuals through the NN filters of its level, last-built first, and then
 * through the adaptive stage with smoothing. The filters can also be run on their own, for one
 * channel or for a stereo pair, so that a caller can apply the stage afterwards through PairStage
 * or SingleStage. The filters, stage_ and previousOutput_ carry over from call to call, so values
 * must come in stream order after a Reset.
 */
#include "ape/decoder/predictor_3950.h"

#include <new>

#include "ape/common/wrap_math.h"
#include "ape/container/error_code.h"
#include "ape/decoder/predictor_filters.h"

namespace ape {
Predictor3950::Predictor3950(int32_t* errorCode, int32_t compressionLevel, int32_t version)
    : version_(version) {
  *errorCode = ErrorCode::Success;
  // Passing true admits level 5000, which Predictor3930 refuses.
  const LevelFilters level = FiltersForLevel(compressionLevel, true);
  if (level.count < 0) {
    *errorCode = ErrorCode::Undefined;
    return;
  }
  // The extra-high level always uses the newer adaptation rule.
  const int32_t filterVersion = level.newRule ? 3990 : version;
  for (int32_t i = 0; i < level.count; ++i) {
    auto* filter = new (std::nothrow)
        NnFilter(errorCode, level.filters[i].order, level.filters[i].shift, filterVersion);
    if (filter == nullptr) *errorCode = ErrorCode::InsufficientMemory;
    // The filter is handed to its owner before the error check, so a filter whose constructor
    // reported an error is still held by filters_ when the constructor returns.
    filters_[i].Assign(filter);
    if (*errorCode != 0) return;
    filterCount_ = i + 1;
  }
}

int32_t Predictor3950::Reset() {
  for (int32_t i = 0; i < filterCount_; ++i) filters_[i]->Reset();
  ResetStage3950(&stage_);
  previousOutput_ = 0;
  return 0;
}

void Predictor3950::FilterRun(int32_t* values, int32_t count) {
  // Each filter sees the whole run before the next: the filters of one
  // channel depend only on their own outputs.
  for (int32_t i = filterCount_ - 1; i >= 0; --i) filters_[i]->DecompressRun(values, count);
}

void Predictor3950::FilterRunPair(Predictor3950& side, int32_t* sideValues, Predictor3950& mid,
                                  int32_t* midValues, int32_t count) {
  // Stepping in turn pairs filter i of one channel with filter i of the other, so unequal counts
  // fall back to two separate runs.
  if (side.filterCount_ != mid.filterCount_) {
    side.FilterRun(sideValues, count);
    mid.FilterRun(midValues, count);
    return;
  }
  for (int32_t i = side.filterCount_ - 1; i >= 0; --i) {
    NnFilter::DecompressRunPair(*side.filters_[i], sideValues, *mid.filters_[i], midValues, count);
  }
}

int32_t Predictor3950::Decompress(int32_t value, int32_t other) {
  int32_t x = value;
  for (int32_t i = filterCount_ - 1; i >= 0; --i) x = filters_[i]->Decompress(x);
  Stage3950 stage(stage_);
  // previousOutput_ is updated through the reference, but the stage is a working object and its
  // changes reach stage_ only through Save.
  const int32_t out = StageStep(stage, previousOutput_, x, other);
  stage.Save(&stage_);
  return out;
}

void Predictor3950::DecompressRun(int32_t* values, int32_t count) {
  FilterRun(values, count);
  Stage3950 stage(stage_);
  int32_t previous = previousOutput_;
  // The other-channel input is 0 throughout, as in the base class's run; stereo pairs take the
  // PairStage path instead.
  for (int32_t i = 0; i < count; ++i) values[i] = StageStep(stage, previous, values[i], 0);
  stage.Save(&stage_);
  previousOutput_ = previous;
}

}  // namespace ape
