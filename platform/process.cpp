/*
 * Gives the process number and switches SIGPIPE between ignored and its saved handler.
 */
#include "platform/process.h"

#include <unistd.h>

#include <csignal>

long ProcessId() { return static_cast<long>(getpid()); }

void IgnoreBrokenPipes(int on) {
  static void (*saved)(int) = SIG_DFL;
  if (on)
    saved = signal(SIGPIPE, SIG_IGN);
  else
    signal(SIGPIPE, saved);
}
