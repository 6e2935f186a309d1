// How the C library's heap is set up for a conversion whose picture workers
// run beside the scenario.
#pragma once

namespace zodader::cli {

// Once, before such a conversion starts. glibc grows each thread's heap a few
// pages at a time, and every growth changes the process's memory map, which
// holds up the page faults of every other thread: beside 14 workers that was
// about 850 growths and a sixth of the wall time. Here the heaps grow in steps
// of 64 MiB of address space instead (pages are backed only when touched).
// Nothing on other systems.
void PrepareHeapForWorkers();

}  // namespace zodader::cli
