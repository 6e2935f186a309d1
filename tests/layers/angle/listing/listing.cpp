// A fixture of the layer check: an upward include in angle brackets.
#include <vector>
#include <sys/stat.h>
#include <convert/passes.h>
