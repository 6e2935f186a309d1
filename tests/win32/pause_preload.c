// Preloaded into the Linux command line by run_wine_lock.sh: its first fsync
// (the moment a database's temporary file is complete) waits until the file
// named by ZODADER_PAUSE_UNTIL exists, after creating that name + ".reached".
// Meanwhile the run holds its output folder's lock and a live temporary file.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int fsync(int fd) {
  static int paused = 0;
  const char* go = getenv("ZODADER_PAUSE_UNTIL");
  if (go != NULL && !paused) {
    paused = 1;
    char reached[4096];
    snprintf(reached, sizeof reached, "%s.reached", go);
    close(open(reached, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    const struct timespec pause = {0, 5000000};
    for (int waited = 0; access(go, F_OK) != 0 && waited < 12000; ++waited) nanosleep(&pause, NULL);
  }
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return real(fd);
}
