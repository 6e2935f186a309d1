// Every check a player depends on, over the bytes of one database: the
// container (offsets in order and inside the file, the header's count against
// the entries, distinct non-zero unique IDs, the gap and the tail), every image
// record decoding exactly to its end, the text records as the text pool lays
// them out and as the text normalisation writes them, and every scenario file's
// code decoding whole with its addresses, texts, pictures and scenario files in
// range.
//
// One fault must not read as many: a fault of the container that explains
// others (the file cut short, a wrong count, one stray offset) and a damaged
// text record that the code's problems come from are findings of their own,
// with the problems that follow from them counted under them. The memory is
// bounded: a code record larger than the converter writes is not decoded, and
// only the first kMaxKeptProblems problems are kept (all are counted).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "inspect/database.h"

namespace zodader {

inline constexpr size_t kMaxKeptProblems = 10000;

struct Finding {
  Problem problem;
  size_t following = 0;               // problems that follow from it
  std::vector<Problem> consequences;  // those of them that were kept, in file order
};

struct VerifyReport {
  DatabaseKind kind = DatabaseKind::kOther;
  size_t records = 0;             // entries read
  std::vector<Finding> findings;  // in file order
  size_t problem_count = 0;       // every problem found, kept or not
  size_t unkept_findings = 0;     // findings past kMaxKeptProblems (counted only)
  bool ok() const { return problem_count == 0; }
  // Every kept problem, findings and their consequences.
  std::vector<Problem> AllKept() const;
};

VerifyReport VerifyDatabase(std::span<const uint8_t> bytes);

}  // namespace zodader
