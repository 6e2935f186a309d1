// A fixture of the layer check, not formatted: an upward include in angle brackets.
// clang-format off
#include <vector>
#include <sys/stat.h>
#include <convert/passes.h>
