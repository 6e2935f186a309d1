// The one line of extra diagnostics that the dialog shows under its result
// message: what the databases' summaries say beyond "done".
#pragma once

#include <string>

#include "app/conversion_job.h"

namespace zodader {

// ASCII, empty when the job wrote nothing. For example
// "scenario: 0 archive entries skipped, 0 records over 65505 bytes; pictures: 6
// placeholders (4 missing), 1 record over 65505 bytes".
std::string ResultDetails(const JobResult& result);

}  // namespace zodader
