// File-system edges shared by the converters, one concern per header:
// bounded reads of regular files, case-insensitive lookup, the atomic writer,
// the record of live temporaries, the working folder and the folder lock.
#pragma once

#include "common/atomic_writer.h"
#include "common/bounded_read.h"
#include "common/case_lookup.h"
#include "common/folder_lock.h"
#include "common/live_files.h"
#include "common/working_folder.h"
