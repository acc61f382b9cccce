#pragma once
#include <cstdint>

namespace ape {

// Undoes the prediction cascade of one channel of one frame of an older file:
// takes the residual array and produces the channel values. Stateless: every
// call starts its coefficients and histories afresh. Unless a class says
// otherwise, `input` is used as scratch and overwritten. Below a class's
// minimum count the output is a plain copy of the input.
class AntiPredictor {
 public:
  virtual ~AntiPredictor() = default;
  // The base does nothing; level 4000 uses it, its work being done by the
  // extra-high routines that the frame decoder calls.
  virtual void AntiPredict(int32_t* input, int32_t* output, int32_t count);
};

// Level 1000 below 3320.
class AntiPredictorFast : public AntiPredictor {
 public:
  void AntiPredict(int32_t* input, int32_t* output, int32_t count) override;
};

// Level 1000 from 3320. Works in place on `input`; `output` is ignored and
// may be null.
class AntiPredictorFast3320 : public AntiPredictor {
 public:
  void AntiPredict(int32_t* input, int32_t* output, int32_t count) override;
};

// Level 2000 below 3320.
class AntiPredictorNormal : public AntiPredictor {
 public:
  void AntiPredict(int32_t* input, int32_t* output, int32_t count) override;
};

// Level 2000, 3320 to 3799.
class AntiPredictorNormal3320 : public AntiPredictor {
 public:
  void AntiPredict(int32_t* input, int32_t* output, int32_t count) override;
};

// Level 2000 from 3800. Leaves `input` unchanged.
class AntiPredictorNormal3800 : public AntiPredictor {
 public:
  void AntiPredict(int32_t* input, int32_t* output, int32_t count) override;
};

// Level 3000 below 3320 (and the tail of the extra-high cascade below 3600).
class AntiPredictorHigh : public AntiPredictor {
 public:
  void AntiPredict(int32_t* input, int32_t* output, int32_t count) override;
};

// Level 3000, 3320 to 3599.
class AntiPredictorHigh3320 : public AntiPredictor {
 public:
  void AntiPredict(int32_t* input, int32_t* output, int32_t count) override;
};

// Level 3000, 3600 to 3699.
class AntiPredictorHigh3600 : public AntiPredictor {
 public:
  void AntiPredict(int32_t* input, int32_t* output, int32_t count) override;
};

// Level 3000, 3700 to 3799.
class AntiPredictorHigh3700 : public AntiPredictor {
 public:
  void AntiPredict(int32_t* input, int32_t* output, int32_t count) override;
};

// Level 3000 from 3800.
class AntiPredictorHigh3800 : public AntiPredictor {
 public:
  void AntiPredict(int32_t* input, int32_t* output, int32_t count) override;
};

// The anti-predictor for a compression level and file version, owned by the
// caller; nullptr for a level other than 1000, 2000, 3000 or 4000.
AntiPredictor* CreateAntiPredictor(int32_t level, int32_t version);

}  // namespace ape
