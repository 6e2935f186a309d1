/*
 * Condenses the converters' summaries into one line, with a part for each converter that ran and
 * wrote its file.
 */
#include "app/result_details.h"

#include "pdb/pdb.h"

namespace zodader {
namespace {

// Just 1 takes the singular, so zero reads "0 records".
std::string Count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Oversize(int n) {
  return Count(n, "record", "records") + " over " + std::to_string(kPalmRecordLimit) + " bytes";
}

}  // namespace

std::string ResultDetails(const JobResult& r) {
  std::string line;
  auto add = [&line](const std::string& part) {
    if (!line.empty()) line += "; ";
    line += part;
  };
  const ScenarioSummary& s = r.scenario;
  if (s.ran && s.written) {
    const std::string skipped =
        Count(s.skipped_entries, "archive entry", "archive entries") + " skipped";
    add(s.listing ? "listing: " + skipped : "scenario: " + skipped + ", " + Oversize(s.oversize));
  }
  const ImageSummary& i = r.images;
  if (i.ran && i.written) {
    // The total includes the missing pictures: 4 missing and 2 damaged give "6 placeholders (4
    // missing)".
    const int placeholders = i.missing + i.unreadable + i.not_picture + i.too_large + i.damaged;
    add("pictures: " + Count(placeholders, "placeholder", "placeholders") + " (" +
        std::to_string(i.missing) + " missing), " + Oversize(i.oversize));
  }
  return line;
}

}  // namespace zodader
