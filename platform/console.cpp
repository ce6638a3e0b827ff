#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

void KeepStandardDescriptorsOpen() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; descriptor++) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower ones are open by now, so the new descriptor is this one.
    int opened = open("/dev/null", O_RDWR);
    if (opened > descriptor) {
      dup2(opened, descriptor);
      close(opened);
    }
  }
}

int StandardInputKind() {
  if (isatty(STDIN_FILENO)) return INPUT_TERMINAL;
  struct stat info;
  if (fstat(STDIN_FILENO, &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)))
    return INPUT_FILE;
  return INPUT_PIPE;
}

int StandardOutputIsTerminal() { return isatty(STDOUT_FILENO); }

int StreamInputWaiting(FILE *stream) {
  const int descriptor = fileno(stream);
  struct pollfd request = {descriptor, POLLIN, 0};
  if (poll(&request, 1, 0) <= 0) return 0;
  if (request.revents & POLLIN) {
    int bytes = 0;
    if (ioctl(descriptor, FIONREAD, &bytes) == 0 && bytes > 0) return bytes;
    return 1;  // a terminal line, or the end of a file or a pipe
  }
  // POLLHUP, POLLERR, POLLNVAL: the other side has gone; reading will say so.
  return 1;
}

long ReadStreamBlock(FILE *stream, char *buffer, size_t size) {
  ssize_t got = read(fileno(stream), buffer, size);
  if (got >= 0) return static_cast<long>(got);
  return errno == EINTR ? -1 : -2;
}

StreamFile DescribeStream(FILE *stream) {
  struct stat status;
  if (fstat(fileno(stream), &status) != 0) return {0, 0, 0};
  return {S_ISDIR(status.st_mode) ? 0 : 1, uint64_t(status.st_dev), uint64_t(status.st_ino)};
}

void SetConsoleColour(int attribute) {
  if (!StandardOutputIsTerminal()) return;
  // 7: light grey on black; 240: black on bright white.
  fputs(attribute == 240 ? "\033[30;107m" : "\033[0m", stdout);
  fflush(stdout);
}
