// A small deterministic generator for synthetic data: the same seed gives the
// same sample game on every machine.
#pragma once

#include <cstdint>

namespace zodader::samples {

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // Uniform in [0, n); n > 0.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  bool Chance(uint32_t percent) { return Below(100) < percent; }

 private:
  uint64_t state_;
};

}  // namespace zodader::samples
