/*
 * Runs saves against real files and checks what is on disk before, during and after them. A test
 * opens a save with OpenSaveFile, writes through save.file, and ends it with FinishSaveFile or
 * AbandonSaveFile; save.error is read after a failure. Ordinary files are expected to change in
 * one step at the finish, while hard-linked files, devices, descriptor names and FIFOs are written
 * directly. The fixture gives each test its own temporary directory, whose sorted listing shows
 * any file left behind.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

struct SaveFileTest : ::testing::Test {
  std::string directory;
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the name has to be a writable string
    // and is kept only after the call succeeds.
    std::string name = ::testing::TempDir() + "ostrel-save-XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    directory = name;
  }
  void TearDown() override { std::filesystem::remove_all(directory); }
  std::string Path(const std::string &name) const { return directory + "/" + name; }
  static void Write(const std::string &path, const std::string &text) {
    FILE *file = fopen(path.c_str(), "w");
    // A fatal assertion returns from this helper only; the calling test carries on after it.
    ASSERT_NE(file, nullptr);
    fputs(text.c_str(), file);
    fclose(file);
  }
  static std::string Read(const std::string &path) {
    FILE *file = fopen(path.c_str(), "r");
    // The marker keeps an absent file distinct from an empty one, which reads as "".
    if (!file) return "<missing>";
    std::string text;
    // An int holds EOF apart from a byte of value 255, which a char could confuse with it.
    for (int c; (c = fgetc(file)) != EOF;) text += char(c);
    fclose(file);
    return text;
  }
  // The names in a directory, sorted: a partial file left behind shows here.
  static std::vector<std::string> Names(const std::string &path) {
    std::vector<std::string> names;
    DIR *listing = opendir(path.c_str());
    if (!listing) return names;
    while (dirent *entry = readdir(listing))
      if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, "..")) names.push_back(entry->d_name);
    closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SaveFileTest, NewFileAppearsOnlyWhenComplete) {
  // With the mask fixed, the mode expected below does not depend on the caller's environment: 0666
  // without the bits of 022 is 0644.
  mode_t mask = umask(022);
  SaveFile save;
  ASSERT_TRUE(OpenSaveFile(&save, Path("g.pgn").c_str()));
  fputs("1. e4 *\n", save.file);
  EXPECT_EQ(Read(Path("g.pgn")), "<missing>");
  ASSERT_TRUE(FinishSaveFile(&save));
  umask(mask);
  EXPECT_EQ(Read(Path("g.pgn")), "1. e4 *\n");
  EXPECT_EQ(Names(directory), std::vector<std::string>{"g.pgn"});
  struct stat status;
  ASSERT_EQ(stat(Path("g.pgn").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(SaveFileTest, ReplacedFileKeepsItsMode) {
  Write(Path("g.pgn"), "old game\n");
  // 0640 differs from the 0644 that a new file gets under the common mask 022, so a mode that was
  // not carried over shows.
  ASSERT_EQ(chmod(Path("g.pgn").c_str(), 0640), 0);
  SaveFile save;
  ASSERT_TRUE(OpenSaveFile(&save, Path("g.pgn").c_str()));
  fputs("new game\n", save.file);
  // Without the flush the text could still sit in the stdio buffer, and the unchanged old file
  // would prove nothing about where writes go.
  fflush(save.file);
  EXPECT_EQ(Read(Path("g.pgn")), "old game\n");
  ASSERT_TRUE(FinishSaveFile(&save));
  EXPECT_EQ(Read(Path("g.pgn")), "new game\n");
  EXPECT_EQ(Names(directory), std::vector<std::string>{"g.pgn"});
  struct stat status;
  ASSERT_EQ(stat(Path("g.pgn").c_str(), &status), 0);
  // The wider mask also covers the set-user-ID, set-group-ID and sticky bits, none of which may
  // appear.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// A new file in its place would leave the old text under the other name.
TEST_F(SaveFileTest, HardLinkedFileIsWrittenInPlace) {
  // The old text has 24 bytes and the new one 9, so a file written in place but not cut would show
  // a leftover tail.
  Write(Path("g.pgn"), "old game, a longer text\n");
  ASSERT_EQ(link(Path("g.pgn").c_str(), Path("copy.pgn").c_str()), 0);
  SaveFile save;
  ASSERT_TRUE(OpenSaveFile(&save, Path("g.pgn").c_str()));
  fputs("new game\n", save.file);
  ASSERT_TRUE(FinishSaveFile(&save));
  EXPECT_EQ(Read(Path("g.pgn")), "new game\n");
  EXPECT_EQ(Read(Path("copy.pgn")), "new game\n");
  EXPECT_EQ(Names(directory), (std::vector<std::string>{"copy.pgn", "g.pgn"}));
}

// Run as root, a file of another user stays that user's.
TEST_F(SaveFileTest, ReplacedFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  Write(Path("g.pgn"), "old game\n");
  // A file that root creates belongs to root by default, so the ids checked below survive only if
  // the save carries them over.
  ASSERT_EQ(chown(Path("g.pgn").c_str(), 65534, 65534), 0);
  SaveFile save;
  ASSERT_TRUE(OpenSaveFile(&save, Path("g.pgn").c_str()));
  fputs("new game\n", save.file);
  ASSERT_TRUE(FinishSaveFile(&save));
  EXPECT_EQ(Read(Path("g.pgn")), "new game\n");
  struct stat status;
  ASSERT_EQ(stat(Path("g.pgn").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
}

TEST_F(SaveFileTest, AbandonedSaveLeavesTheOldFile) {
  Write(Path("g.pgn"), "old game\n");
  SaveFile save;
  ASSERT_TRUE(OpenSaveFile(&save, Path("g.pgn").c_str()));
  fputs("half a ga", save.file);
  AbandonSaveFile(&save);
  EXPECT_EQ(Read(Path("g.pgn")), "old game\n");
  EXPECT_EQ(Names(directory), std::vector<std::string>{"g.pgn"});
}

// A write that fails part way (here past the file size limit, as on a full
// disk) fails the save and leaves the old file whole. Works as root too.
TEST_F(SaveFileTest, FailedWriteLeavesTheOldFile) {
  // The 3000 bytes are written before the limit drops to 1000, which would otherwise stop this
  // write too.
  std::string old_text(3000, 'o');
  Write(Path("g.pgn"), old_text);
  struct rlimit saved_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
  // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG
  // instead.
  void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved_limit;
  // Only the soft limit is lowered, so the process can raise it again without privileges.
  limit.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  SaveFile save;
  bool opened = OpenSaveFile(&save, Path("g.pgn").c_str());
  // 500 times 16 bytes is 8000, well past the limit. Stdio buffers the text, so the error may
  // surface in a fputs or only at the finish; the verdict is taken from FinishSaveFile.
  if (opened)
    for (int i = 0; i < 500; i++) fputs("1. e4 e5 2. Nf3 ", save.file);
  bool finished = opened && FinishSaveFile(&save);
  // The limit and handler are restored before any assertion can leave the test, since they apply
  // to the whole process.
  setrlimit(RLIMIT_FSIZE, &saved_limit);
  signal(SIGXFSZ, saved_handler);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(finished);
  EXPECT_EQ(save.error, EFBIG);
  EXPECT_EQ(Read(Path("g.pgn")), old_text);
  EXPECT_EQ(Names(directory), std::vector<std::string>{"g.pgn"});
}

// A signal that ends the process during a save takes the new file with it
// and leaves the old one; one that is ignored ends nothing, and the save
// completes. The child stops with its save open until it is signalled.
TEST_F(SaveFileTest, EndingSignalRemovesTheNewFile) {
  struct {
    int signal_number;
    bool ignored;
  } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGINT, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "signal " << c.signal_number << (c.ignored ? " ignored" : ""));
    Write(Path("g.pgn"), "old game\n");
    // The child sends one byte through this pipe once its save is open.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set before the save is opened, so the child does not depend on a disposition inherited
      // from the test runner.
      signal(c.signal_number, c.ignored ? SIG_IGN : SIG_DFL);
      SaveFile save;
      // _exit skips the exit handlers and stdio buffers copied from the parent. Codes 2, 3 and 4
      // tell which step failed.
      if (!OpenSaveFile(&save, Path("g.pgn").c_str())) _exit(2);
      fputs("new game\n", save.file);
      if (write(ready[1], "o", 1) != 1) _exit(3);
      raise(SIGSTOP);
      _exit(FinishSaveFile(&save) ? 0 : 4);
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 instead
    // of blocking forever.
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    int status;
    // WUNTRACED reports the stop as well as an exit, so the signal is sent only once the child is
    // halted in mid-save.
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    // The old file and the unfinished new one.
    EXPECT_EQ(Names(directory).size(), 2u);
    // Sent while the child is stopped, the signal stays pending and takes effect when SIGCONT
    // resumes it. In the other order the child could finish the save first.
    kill(child, c.signal_number);
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(Read(Path("g.pgn")), "new game\n");
    } else {
      // The child must die of the signal itself, not exit with a code, so that its parent sees the
      // true cause.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
      EXPECT_EQ(Read(Path("g.pgn")), "old game\n");
    }
    EXPECT_EQ(Names(directory), std::vector<std::string>{"g.pgn"});
  }
}

TEST_F(SaveFileTest, SymbolicLinksLeadToTheFileSaved) {
  ASSERT_EQ(mkdir(Path("games").c_str(), 0755), 0);
  Write(Path("games/real.pgn"), "old game\n");
  ASSERT_EQ(symlink("games/real.pgn", Path("link.pgn").c_str()), 0);
  // A relative target is resolved from the link's own directory, so this names games/new.pgn,
  // which does not exist yet.
  ASSERT_EQ(symlink("new.pgn", Path("games/dangling.pgn").c_str()), 0);
  for (const char *name : {"link.pgn", "games/dangling.pgn"}) {
    SaveFile save;
    ASSERT_TRUE(OpenSaveFile(&save, Path(name).c_str())) << name;
    fprintf(save.file, "saved through %s\n", name);
    ASSERT_TRUE(FinishSaveFile(&save)) << name;
  }
  struct stat status;
  // lstat examines the link itself; stat would follow it and hide a link replaced by a plain file.
  ASSERT_EQ(lstat(Path("link.pgn").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(Read(Path("games/real.pgn")), "saved through link.pgn\n");
  EXPECT_EQ(Read(Path("games/new.pgn")), "saved through games/dangling.pgn\n");
  EXPECT_EQ(Names(directory), (std::vector<std::string>{"games", "link.pgn"}));
  EXPECT_EQ(Names(Path("games")),
            (std::vector<std::string>{"dangling.pgn", "new.pgn", "real.pgn"}));
}

TEST_F(SaveFileTest, DeviceIsWrittenDirectlyAndChecked) {
  SaveFile save;
  // /dev/full opens normally and fails writes with ENOSPC. The short text stays buffered until
  // flushed, so the finish has to report the error.
  ASSERT_TRUE(OpenSaveFile(&save, "/dev/full"));
  fputs("1. e4 *\n", save.file);
  EXPECT_FALSE(FinishSaveFile(&save));
  EXPECT_EQ(save.error, ENOSPC);
  ASSERT_TRUE(OpenSaveFile(&save, "/dev/null"));
  fputs("1. e4 *\n", save.file);
  EXPECT_TRUE(FinishSaveFile(&save));
}

// Standard output sent to a file: the save follows what was written
// there, and the file is neither cut nor replaced.
TEST_F(SaveFileTest, DescriptorNameAddsToItsFile) {
  Write(Path("out.txt"), "earlier output\n");
  int descriptor = open(Path("out.txt").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(descriptor, 0);
  struct stat before;
  ASSERT_EQ(fstat(descriptor, &before), 0);
  // On Linux this path names the descriptor already open in this process.
  std::string name = "/proc/self/fd/" + std::to_string(descriptor);
  SaveFile save;
  ASSERT_TRUE(OpenSaveFile(&save, name.c_str()));
  fputs("1. e4 *\n", save.file);
  EXPECT_TRUE(FinishSaveFile(&save));
  struct stat after;
  ASSERT_EQ(stat(Path("out.txt").c_str(), &after), 0);
  close(descriptor);
  // An equal inode number shows the file was not swapped for a new one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Read(Path("out.txt")), "earlier output\n1. e4 *\n");
  // A missing name directly under /dev is an error here, not a request to create a file.
  EXPECT_FALSE(OpenSaveFile(&save, "/dev/ostrel-no-such-device"));
  EXPECT_EQ(save.error, ENOENT);
}

// A memory file system under /dev holds ordinary files: saved as anywhere
// else, not added to as a descriptor name would be.
TEST_F(SaveFileTest, OrdinaryFilesUnderDevAreReplaced) {
  std::string name = "/dev/shm/ostrel-save-XXXXXX";
  if (!mkdtemp(name.data())) GTEST_SKIP() << "no /dev/shm to write in";
  const std::string path = name + "/kqk.nbw";
  Write(path, "an older table");
  SaveFile save;
  ASSERT_TRUE(OpenSaveFile(&save, path.c_str()));
  EXPECT_TRUE(save.replace);
  fputs("the new table", save.file);
  EXPECT_TRUE(FinishSaveFile(&save));
  EXPECT_EQ(Read(path), "the new table");
  // Unlike the missing device name, a new name in this directory is created.
  ASSERT_TRUE(OpenSaveFile(&save, (name + "/kqk.nbb").c_str()));
  fputs("made", save.file);
  EXPECT_TRUE(FinishSaveFile(&save));
  EXPECT_EQ(Read(name + "/kqk.nbb"), "made");
  std::filesystem::remove_all(name);
}

TEST_F(SaveFileTest, FifoIsWrittenDirectly) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  // A non-blocking read open returns at once without a writer. Having a reader in place then keeps
  // the save's open from waiting for one.
  int reader = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  SaveFile save;
  ASSERT_TRUE(OpenSaveFile(&save, Path("pipe").c_str()));
  fputs("1. e4 *\n", save.file);
  EXPECT_TRUE(FinishSaveFile(&save));
  char text[32] = {};
  // The line is 8 bytes long. Reading at most 31 into a zeroed array of 32 keeps the text
  // terminated.
  EXPECT_EQ(read(reader, text, sizeof(text) - 1), 8);
  close(reader);
  EXPECT_STREQ(text, "1. e4 *\n");
  EXPECT_EQ(Names(directory), std::vector<std::string>{"pipe"});
}

TEST_F(SaveFileTest, TargetsThatCannotBeOpened) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  struct {
    std::string path;
    int error;
  } cases[] = {
      {Path("missing/g.pgn"), ENOENT},
      {Path("sub"), EISDIR},
      {"", ENOENT},
  };
  for (const auto &c : cases) {
    SaveFile save;
    EXPECT_FALSE(OpenSaveFile(&save, c.path.c_str())) << c.path;
    EXPECT_EQ(save.error, c.error) << c.path;
    // A failed open must leave no stream behind for the caller to use or close.
    EXPECT_EQ(save.file, nullptr) << c.path;
  }
  EXPECT_EQ(Names(directory), std::vector<std::string>{"sub"});
}

}  // namespace
