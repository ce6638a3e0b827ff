#include "platform/files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

bool IsDirectory(const char *path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

FILE *OpenRegularFile(const char *path) {
  // Opening a fifo for reading waits for a writer, and a device may wait
  // too: look at the kind first, open without waiting in case the name was
  // replaced since, and look again at what was opened.
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return nullptr;
  int flags = fcntl(descriptor, F_GETFL);
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
      fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(descriptor);
    return nullptr;
  }
  FILE *file = fdopen(descriptor, "rb");
  if (!file) close(descriptor);
  return file;
}

bool MakeDirectory(const char *path) {
  return mkdir(path, 0777) == 0 || (errno == EEXIST && IsDirectory(path));
}

FILE *OpenDistinctOutput(FILE *input, const char *path, bool *same) {
  *same = false;
  // Opened without emptying it: that waits until it is known to differ.
  int descriptor = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  struct stat read_status, write_status;
  if (fstat(fileno(input), &read_status) != 0 || fstat(descriptor, &write_status) != 0) {
    close(descriptor);
    return nullptr;
  }
  if (read_status.st_dev == write_status.st_dev && read_status.st_ino == write_status.st_ino) {
    *same = true;
    close(descriptor);
    return nullptr;
  }
  // A device or a pipe has nothing to empty.
  if (S_ISREG(write_status.st_mode) && ftruncate(descriptor, 0) != 0) {
    close(descriptor);
    return nullptr;
  }
  FILE *file = fdopen(descriptor, "w");
  if (!file) close(descriptor);
  return file;
}

bool FileSeek(FILE *file, uint64_t offset) {
  if (offset > uint64_t(INT64_MAX)) return false;
  return fseeko(file, off_t(offset), SEEK_SET) == 0;
}

bool FileSize(FILE *file, uint64_t *size) {
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  off_t end = ftello(file);
  if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) return false;
  *size = uint64_t(end);
  return true;
}

// Paths here have no drive letters: "c:" is an ordinary name.
uint32_t LogicalDriveMask() { return 0; }

bool DriveNotReady(char letter) { return false; }

// Follows symbolic links from resolved to the name finally written, also
// when the last link points to a name not yet taken (a save creates it).
static bool FollowSaveLinks(char *resolved, int *error) {
  for (int links = 0;; links++) {
    struct stat status;
    if (lstat(resolved, &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    if (links == 40) {
      *error = ELOOP;
      return false;
    }
    char target[SAVE_PATH_SIZE];
    ssize_t length = readlink(resolved, target, sizeof(target) - 1);
    if (length < 0) {
      *error = errno;
      return false;
    }
    target[length] = 0;
    // A relative link is read from the link's own directory.
    const char *slash = strrchr(resolved, '/');
    size_t directory = target[0] == '/' || !slash ? 0 : size_t(slash - resolved) + 1;
    if (directory + size_t(length) >= SAVE_PATH_SIZE) {
      *error = ENAMETOOLONG;
      return false;
    }
    memcpy(resolved + directory, target, size_t(length) + 1);
  }
}

// Creates the new file beside save->path, with mode (the umask applies to
// a file that replaces none); false, with save->error, when it cannot.
static bool CreateSaveTemporary(SaveFile *save, bool keep_mode, mode_t mode) {
  const char *slash = strrchr(save->path, '/');
  int directory = slash ? int(slash - save->path) + 1 : 0;
  for (int attempt = 0; attempt < 100; attempt++) {
    int length = snprintf(save->temporary, SAVE_PATH_SIZE, "%.*s.%.100s.%d.%d.tmp", directory,
                          save->path, save->path + directory, int(getpid()), attempt);
    if (length >= SAVE_PATH_SIZE) {
      save->error = ENAMETOOLONG;
      return false;
    }
    int descriptor = open(save->temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST) continue;
    if (descriptor < 0) {
      save->error = errno;
      return false;
    }
    if ((keep_mode && fchmod(descriptor, mode) != 0) || !(save->file = fdopen(descriptor, "w"))) {
      save->error = errno;
      close(descriptor);
      unlink(save->temporary);
      return false;
    }
    return true;
  }
  save->error = EEXIST;
  return false;
}

bool OpenSaveFile(SaveFile *save, const char *path) {
  save->file = nullptr;
  save->replace = false;
  save->error = 0;
  save->path[0] = 0;
  save->temporary[0] = 0;
  if (!path) {
    clearerr(stdout);
    save->file = stdout;
    return true;
  }
  if (!path[0]) {
    save->error = ENOENT;
    return false;
  }
  if (snprintf(save->path, SAVE_PATH_SIZE, "%s", path) >= SAVE_PATH_SIZE) {
    save->error = ENAMETOOLONG;
    return false;
  }
  // Names under /proc, /dev/fd and /dev itself stand for descriptors
  // ("/dev/stdout" may lead to the file that standard output was sent to):
  // written in place, never replaced, whatever they lead to. Written at the
  // end, never cut, so that such a file keeps what was written to it
  // before; never created. Deeper names under /dev (/dev/shm/...) are
  // ordinary files or devices and go by what they are.
  bool descriptor_name = !strncmp(path, "/proc/", 6) || !strncmp(path, "/dev/fd/", 8) ||
                         (!strncmp(path, "/dev/", 5) && !strchr(path + 5, '/'));
  if (!descriptor_name && !FollowSaveLinks(save->path, &save->error)) return false;
  struct stat status;
  bool exists = stat(save->path, &status) == 0;
  if (!exists && errno != ENOENT) {
    save->error = errno;
    return false;
  }
  if (descriptor_name || (exists && !S_ISREG(status.st_mode))) {
    if (descriptor_name) fflush(stdout);
    int descriptor = open(save->path, O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (descriptor >= 0 && !(save->file = fdopen(descriptor, "a"))) close(descriptor);
    if (!save->file) save->error = errno;
    return save->file != nullptr;
  }
  save->replace = true;
  return CreateSaveTemporary(save, exists, exists ? status.st_mode & 07777 : 0);
}

bool FinishSaveFile(SaveFile *save) {
  if (!save->file) {
    if (!save->error) save->error = EBADF;
    return false;
  }
  // A write that failed earlier leaves only the error flag; errno may be
  // gone by now, but the flush usually fails again and says why.
  errno = 0;
  if ((fflush(save->file) != 0 || ferror(save->file)) && !save->error)
    save->error = errno ? errno : EIO;
  if (save->file == stdout) {
    save->file = nullptr;
    return save->error == 0;
  }
  if (save->replace && !save->error && fsync(fileno(save->file)) != 0) save->error = errno;
  if (fclose(save->file) != 0 && !save->error) save->error = errno;
  save->file = nullptr;
  if (save->replace && !save->error && rename(save->temporary, save->path) != 0)
    save->error = errno;
  if (save->replace && save->error) unlink(save->temporary);
  return save->error == 0;
}

void AbandonSaveFile(SaveFile *save) {
  if (save->file && save->file != stdout) {
    fclose(save->file);
    if (save->replace) unlink(save->temporary);
  }
  save->file = nullptr;
}
