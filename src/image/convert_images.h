// The image database builder: every name of the picture table, in order, as one
// record of ulvpdt.pdb.
#pragma once

#include <memory>

#include "job/context.h"

namespace zodader {

class PictureWork;  // pictures converted ahead of ConvertImages

struct PictureWorkDeleter {
  void operator()(PictureWork* work) const;
};
using StartedPictures = std::unique_ptr<PictureWork, PictureWorkDeleter>;

// Reads the pdt folder of `ctx` and starts the workers converting its pictures
// in table order, each into a record kept for ConvertImages (and written to
// the database's temporary file as it comes), so that they work while
// something else runs on the calling thread (the scenario conversion); the
// folder is read and the workers started on a thread of their own. Makes no
// user-interface call: ConvertImages makes every report when it takes the
// records. None when `ctx` asks for one thread; when no worker could start,
// ConvertImages converts the pictures itself.
StartedPictures StartPictureConversion(const ConversionContext& ctx);

// With `started` (by StartPictureConversion from the same settings and game
// folder), takes the records from those workers and stops them before it
// returns; otherwise starts its own.
ImageSummary ConvertImages(const ConversionContext& ctx, ProgressSpan span,
                           PictureWork* started = nullptr);

}  // namespace zodader
