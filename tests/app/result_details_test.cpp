/*
 * Checks the line that ResultDetails builds from a JobResult: two helpers fill summaries of steps
 * that ran, and a table pairs each result with its exact text.
 */
#include "app/result_details.h"

#include <gtest/gtest.h>

namespace zodader {
namespace {

// ran is set in every case, so written = false stands for a step that ran without producing its
// output, unlike the default summary in the first row.
ScenarioSummary Scenario(bool written, bool listing, int skipped, int oversize) {
  ScenarioSummary s;
  s.ran = true;
  s.written = written;
  s.listing = listing;
  s.skipped_entries = skipped;
  s.oversize = oversize;
  return s;
}

ImageSummary Images(bool written, int missing, int others, int oversize) {
  ImageSummary s;
  s.ran = true;
  s.written = written;
  s.missing = missing;
  s.not_picture = others;  // counted among the placeholders, not as missing
  s.oversize = oversize;
  return s;
}

TEST(ResultDetails, OneLineOfWhatWasWritten) {
  struct Case {
    const char* what;
    JobResult result;
    const char* line;
  };
  // Placeholders are the sum of missing and not_picture: 4 + 2 shows as 6 placeholders (4
  // missing). The singular belongs to exactly 1; 0 takes the plural.
  const Case cases[] = {
      {"nothing ran", {}, ""},
      {"both",
       {.scenario = Scenario(true, false, 2, 0), .images = Images(true, 4, 2, 1)},
       "scenario: 2 archive entries skipped, 0 records over 65505 bytes; pictures: 6 "
       "placeholders (4 missing), 1 record over 65505 bytes"},
      {"scenario only, singulars",
       {.scenario = Scenario(true, false, 1, 1), .images = {}},
       "scenario: 1 archive entry skipped, 1 record over 65505 bytes"},
      {"the listing has no records",
       {.scenario = Scenario(true, true, 0, 0), .images = {}},
       "listing: 0 archive entries skipped"},
      {"a database not written says nothing here",
       {.scenario = Scenario(false, false, 3, 0), .images = Images(true, 1, 0, 0)},
       "pictures: 1 placeholder (1 missing), 0 records over 65505 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResultDetails(c.result), c.line) << c.what;
}

}  // namespace
}  // namespace zodader
