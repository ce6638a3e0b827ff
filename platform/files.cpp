#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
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

// Standard output or error when status is that of the file it goes to, -1
// for neither.
static int ConsoleDescriptor(const struct stat &status) {
  struct stat console;
  for (int descriptor : {STDOUT_FILENO, STDERR_FILENO})
    if (fstat(descriptor, &console) == 0 && console.st_dev == status.st_dev &&
        console.st_ino == status.st_ino)
      return descriptor;
  return -1;
}

// The console's own file, written through its descriptor at its place: an
// opening of its own would have another place, or empty it, and either
// would take the engine's output away. Null when it cannot be had.
static FILE *OpenConsoleFile(int console) {
  fflush(console == STDOUT_FILENO ? stdout : stderr);
  int descriptor = fcntl(console, F_DUPFD_CLOEXEC, 0);
  FILE *file = descriptor >= 0 ? fdopen(descriptor, "a") : nullptr;
  if (!file && descriptor >= 0) close(descriptor);
  return file;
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
  // The file standard output or error goes to, by its own name or through
  // /dev/stdout, is never emptied.
  const int console = S_ISREG(write_status.st_mode) ? ConsoleDescriptor(write_status) : -1;
  if (console >= 0) {
    close(descriptor);
    return OpenConsoleFile(console);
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

bool IsSameFile(FILE *file, const char *path) {
  struct stat open_status, named_status;
  return fstat(fileno(file), &open_status) == 0 && stat(path, &named_status) == 0 &&
         open_status.st_dev == named_status.st_dev && open_status.st_ino == named_status.st_ino;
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

// Names under /proc, /dev/fd and /dev itself stand for descriptors
// ("/dev/stdout" may lead to the file that standard output was sent to).
// Deeper names under /dev (/dev/shm/...) are ordinary files or devices.
static bool IsDescriptorName(const char *path) {
  return !strncmp(path, "/proc/", 6) || !strncmp(path, "/dev/fd/", 8) ||
         (!strncmp(path, "/dev/", 5) && !strchr(path + 5, '/'));
}

// Follows symbolic links from resolved to the name finally written, also
// when the last link points to a name not yet taken (a save creates it).
// The walk stops at the first name that stands for a descriptor, with
// *descriptor set: what such a name leads to is never replaced.
static bool FollowSaveLinks(char *resolved, bool *descriptor, int *error) {
  for (int links = 0;; links++) {
    if ((*descriptor = IsDescriptorName(resolved))) return true;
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

// The new files of the saves under way, for the signal handlers: a slot's
// name is complete before the slot is marked used, and the handlers read
// nothing else. Saves run one at a time; the spare slots cover a save
// opened inside another.
inline constexpr int PENDING_SAVES = 4;
static char pending_names[PENDING_SAVES][SAVE_PATH_SIZE];
static volatile sig_atomic_t pending_used[PENDING_SAVES];
static int pending_count;
// The signals that end the engine, each caught only while a new file is
// open and only where it would end the engine (not SIGINT in xboard mode,
// where it is ignored).
static const int ending_signals[] = {SIGTERM, SIGHUP, SIGINT};
inline constexpr int ENDING_SIGNALS = sizeof(ending_signals) / sizeof(ending_signals[0]);
static struct sigaction replaced_actions[ENDING_SIGNALS];
static bool caught[ENDING_SIGNALS];

// Removes the new files of the saves under way, then ends the process as
// the signal would have: only async-signal-safe calls.
static void RemovePendingSaves(int signal_number) {
  for (int i = 0; i < PENDING_SAVES; i++)
    if (pending_used[i]) unlink(pending_names[i]);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

static void CatchEndingSignals() {
  struct sigaction action = {};
  action.sa_handler = RemovePendingSaves;
  sigemptyset(&action.sa_mask);
  for (int signal_number : ending_signals) sigaddset(&action.sa_mask, signal_number);
  for (int i = 0; i < ENDING_SIGNALS; i++) {
    caught[i] = sigaction(ending_signals[i], nullptr, &replaced_actions[i]) == 0 &&
                !(replaced_actions[i].sa_flags & SA_SIGINFO) &&
                replaced_actions[i].sa_handler == SIG_DFL &&
                sigaction(ending_signals[i], &action, nullptr) == 0;
  }
}

static void ReleaseEndingSignals() {
  for (int i = 0; i < ENDING_SIGNALS; i++)
    if (caught[i]) sigaction(ending_signals[i], &replaced_actions[i], nullptr);
}

// Keeps save->temporary for the signal handlers before the file is made;
// without a free slot the save goes on uncovered.
static void MarkPending(SaveFile *save) {
  if (save->pending < 0) {
    for (int i = 0; i < PENDING_SAVES && save->pending < 0; i++)
      if (!pending_used[i]) save->pending = i;
    if (save->pending < 0) return;
    if (pending_count++ == 0) CatchEndingSignals();
  } else {
    pending_used[save->pending] = 0;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  memcpy(pending_names[save->pending], save->temporary, SAVE_PATH_SIZE);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pending_used[save->pending] = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// The new file is renamed or removed: the handlers leave it alone.
static void ClearPending(SaveFile *save) {
  if (save->pending < 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pending_used[save->pending] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  save->pending = -1;
  if (--pending_count == 0) ReleaseEndingSignals();
}

// Creates the new file beside save->path; for a file it replaces (old) with
// the old one's owner, group and mode, else with the umask's mode. False,
// with save->error, when it cannot.
static bool CreateSaveTemporary(SaveFile *save, const struct stat *old) {
  const char *slash = strrchr(save->path, '/');
  int directory = slash ? int(slash - save->path) + 1 : 0;
  for (int attempt = 0; attempt < 100; attempt++) {
    int length = snprintf(save->temporary, SAVE_PATH_SIZE, "%.*s.%.100s.%d.%d.tmp", directory,
                          save->path, save->path + directory, int(getpid()), attempt);
    if (length >= SAVE_PATH_SIZE) {
      save->error = ENAMETOOLONG;
      break;
    }
    // The name carries this process's number: if a signal comes before the
    // open has made it, what the handler removes is a stale file of ours.
    MarkPending(save);
    int descriptor = open(save->temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST) continue;
    if (descriptor < 0) {
      save->error = errno;
      break;
    }
    // The owner first: giving a file away clears its set-id bits.
    struct stat made;
    bool kept = !old || (fstat(descriptor, &made) == 0 &&
                         ((made.st_uid == old->st_uid && made.st_gid == old->st_gid) ||
                          fchown(descriptor, old->st_uid, old->st_gid) == 0) &&
                         fchmod(descriptor, old->st_mode & 07777) == 0);
    if (!kept || !(save->file = fdopen(descriptor, "w"))) {
      save->error = errno;
      close(descriptor);
      unlink(save->temporary);
      break;
    }
    return true;
  }
  if (!save->error) save->error = EEXIST;
  ClearPending(save);
  save->temporary[0] = 0;
  return false;
}

// Writes the regular file open as descriptor over its old text; takes the
// descriptor, closed on failure.
static bool WriteInPlace(SaveFile *save, int descriptor) {
  if (ftruncate(descriptor, 0) != 0 || !(save->file = fdopen(descriptor, "w"))) {
    save->error = errno;
    close(descriptor);
    return false;
  }
  return true;
}

// Opens a device, a pipe or a descriptor's name for writing at its end.
static bool OpenAtEnd(SaveFile *save) {
  int descriptor = open(save->path, O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  struct stat opened;
  const int console =
      descriptor >= 0 && fstat(descriptor, &opened) == 0 ? ConsoleDescriptor(opened) : -1;
  if (console >= 0) {
    close(descriptor);
    save->file = OpenConsoleFile(console);
  } else if (descriptor >= 0 && !(save->file = fdopen(descriptor, "a"))) {
    close(descriptor);
  }
  if (!save->file) save->error = errno;
  return save->file != nullptr;
}

static bool OpenSave(SaveFile *save, const char *path, bool in_place) {
  save->file = nullptr;
  save->replace = false;
  save->error = 0;
  save->pending = -1;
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
  // A descriptor's name is written in place, never replaced, whatever it
  // leads to; at the end, never cut, so that such a file keeps what was
  // written to it before (the engine's own output); never created.
  bool descriptor_name;
  if (!FollowSaveLinks(save->path, &descriptor_name, &save->error)) return false;
  if (descriptor_name) {
    fflush(stdout);
    return OpenAtEnd(save);
  }
  struct stat status;
  if (stat(save->path, &status) != 0) {
    if (errno != ENOENT) {
      save->error = errno;
      return false;
    }
    if (!in_place && CreateSaveTemporary(save, nullptr)) {
      save->replace = true;
      return true;
    }
    // No new file can be made beside it: the file itself, made now, and
    // the reason it cannot be made.
    save->error = 0;
    int descriptor = open(save->path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      save->error = errno;
      return false;
    }
    return WriteInPlace(save, descriptor);
  }
  if (!S_ISREG(status.st_mode)) return OpenAtEnd(save);
  // A file the user may not write is refused, whatever the directory
  // allows: replacing it would overrule its mode.
  int descriptor = open(save->path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0 || fstat(descriptor, &status) != 0) {
    save->error = errno;
    if (descriptor >= 0) close(descriptor);
    return false;
  }
  // The very file the engine's output goes to, named as itself: a new
  // file in its place would take the output's earlier text away from it,
  // and its later lines would go to no name.
  if (ConsoleDescriptor(status) >= 0) {
    close(descriptor);
    return OpenAtEnd(save);
  }
  // Replaced since it was looked at by something that is not a file.
  if (!S_ISREG(status.st_mode)) {
    if (!(save->file = fdopen(descriptor, "a"))) {
      save->error = errno;
      close(descriptor);
    }
    return save->file != nullptr;
  }
  // A new file in its place would part it from its other names, or from
  // its owner or group where they cannot be given to the new file; and
  // where none can be made beside it, only the old one is left to write.
  if (!in_place && status.st_nlink == 1 && CreateSaveTemporary(save, &status)) {
    close(descriptor);
    save->replace = true;
    return true;
  }
  save->error = 0;
  return WriteInPlace(save, descriptor);
}

bool OpenSaveFile(SaveFile *save, const char *path) { return OpenSave(save, path, false); }

bool OpenSaveFileInPlace(SaveFile *save, const char *path) { return OpenSave(save, path, true); }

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
  ClearPending(save);
  return save->error == 0;
}

void AbandonSaveFile(SaveFile *save) {
  if (save->file && save->file != stdout) {
    fclose(save->file);
    if (save->replace) unlink(save->temporary);
  }
  ClearPending(save);
  save->file = nullptr;
}
