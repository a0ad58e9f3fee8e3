// The run's private folders and partial outputs: pid files, removal from a signal handler,
// the sweep of folders left by killed runs, outputs renamed into place with the user's umask.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/portable/run_files.h"

namespace {

// A missing file and an empty one both give an empty string.
std::string ReadText(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a link whose target is gone still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

void WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // ASSERT leaves only this helper; the calling test carries on after a failure.
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// Points TMPDIR at a fresh folder for each test, so that the sweeps and listings meet only what
// the test made and not the folders of other runs.
class RunFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vev-run-files-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    // Kept apart from the value, because an unset TMPDIR and an empty one must be restored
    // differently.
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", base_.c_str(), 1);
  }
  void TearDown() override {
    // Runs while the folder still exists, so nothing remembered by this test carries over into the
    // next one.
    RemoveRunFilesNow();
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::string command = "rm -rf '" + base_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string base_, oldTmp_;
  bool hadTmp_ = false;
};

TEST_F(RunFilesTest, PrivateFolderHoldsItsPidAndLeavesNothingWhenRemoved) {
  char dir[256];
  ASSERT_TRUE(PlatformMakePrivateTempDir(dir, sizeof dir));
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(std::string(dir).rfind(base_ + "/vev-", 0), 0u) << dir;
  EXPECT_EQ(ReadText(std::string(dir) + "/" + RunFolderPidFile), std::to_string(getpid()) + "\n");
  EXPECT_EQ(RememberedRunFolders(), 1);
  // The sound tracks remove their own files, then the folder: the pid file must not stop it.
  WriteText(std::string(dir) + "/temp1.wav", "x");
  std::remove((std::string(dir) + "/temp1.wav").c_str());
  // Removing the folder also forgets it, as the count of 0 below confirms.
  EXPECT_TRUE(PlatformRemoveDirectory(dir));
  EXPECT_FALSE(Exists(dir));
  EXPECT_EQ(RememberedRunFolders(), 0);
}

TEST_F(RunFilesTest, RemoveNowTakesFoldersWithEverythingInThemAndPartialFiles) {
  char dir[256];
  ASSERT_TRUE(PlatformMakePrivateTempDir(dir, sizeof dir));
  const std::string d = dir;
  ASSERT_EQ(mkdir((d + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((d + "/sub/deeper").c_str(), 0700), 0);
  for (int i = 0; i < 300; ++i) WriteText(d + "/file" + std::to_string(i), "x");  // more than one read of the folder
  WriteText(d + "/sub/deeper/temp.mid", "x");
  // A link is removed, never followed.
  const std::string outside = base_ + "/outside";
  WriteText(outside, "keep");
  ASSERT_EQ(symlink(outside.c_str(), (d + "/link").c_str()), 0);
  PartialFile partial;
  ASSERT_TRUE(PartialFileOpen(&partial, (base_ + "/out.gif").c_str()));
  std::fputs("half", partial.file);
  // Pushes the bytes out of the stdio buffer, so the partial file has contents on disk when it is
  // removed.
  std::fflush(partial.file);
  const std::string temp = partial.temp;
  ASSERT_TRUE(Exists(temp));

  RemoveRunFilesNow();
  EXPECT_FALSE(Exists(d));
  EXPECT_FALSE(Exists(temp));
  EXPECT_FALSE(Exists(base_ + "/out.gif"));
  EXPECT_EQ(ReadText(outside), "keep");
  // Both counts must be zero, or a later removal would try the same paths again.
  EXPECT_EQ(RememberedRunFolders() + RememberedRunFiles(), 0);
  // Removing the name does not close the stream, so the test still has to.
  std::fclose(partial.file);
}

// Each signal gets its own child process, since the signal is meant to end the process that
// receives it.
TEST_F(RunFilesTest, StopSignalsRemoveTheRunsFilesAndEndTheProcessBySignal) {
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      HeadlessCatchStopSignals();
      char dir[256];
      PartialFile partial;
      if (!PlatformMakePrivateTempDir(dir, sizeof dir) || !PartialFileOpen(&partial, (base_ + "/out.png").c_str()))
        _exit(3);
      FILE* f = std::fopen((std::string(dir) + "/temp1.wav").c_str(), "wb");
      if (f) std::fclose(f);
      // Tells the parent that the files exist and the handlers are set; a signal sent earlier
      // would prove nothing.
      if (write(ready[1], "r", 1) != 1) _exit(4);
      // The child never leaves by itself, so only the signal can end it.
      for (;;) pause();
    }
    // With the parent's write end closed, the read below returns 0 if the child dies early,
    // instead of blocking for good.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    kill(child, signalNumber);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The process must die of the signal itself. A handler that cleaned up and then called exit
    // would fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "signal " << signalNumber;
    std::string listing;
    // The -A option lists names starting with a dot too, so a hidden temporary file would also
    // show up.
    FILE* ls = popen(("ls -A '" + base_ + "'").c_str(), "r");
    ASSERT_NE(ls, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, ls)) listing += line;
    pclose(ls);
    EXPECT_EQ(listing, "") << "signal " << signalNumber;
  }
}

TEST_F(RunFilesTest, SweepRemovesOnlyThisUsersFoldersOfDeadProcesses) {
  // A process that has ended: its pid is free until reused.
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  // Until it is waited for, an ended child remains a zombie and its pid still counts as taken.
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);

  // Makes a folder with one file and, unless pid is null, a pid file. It uses EXPECT because
  // ASSERT cannot return from a lambda that yields a value.
  auto folder = [&](const std::string& name, const std::string* pid) {
    const std::string d = base_ + "/" + name;
    EXPECT_EQ(mkdir(d.c_str(), 0700), 0);
    WriteText(d + "/temp1.mid", "x");
    if (pid) WriteText(d + "/" + RunFolderPidFile, *pid + "\n");
    return d;
  };
  // The parent process serves as a live owner other than the test itself.
  const std::string deadPid = std::to_string(dead), livePid = std::to_string(getppid()), junk = "abc";
  const std::string stale = folder("vev-stale1", &deadPid);
  const std::string live = folder("vev-live01", &livePid);
  const std::string nopid = folder("vev-nopid1", nullptr);
  const std::string garbage = folder("vev-junk01", &junk);
  const std::string other = folder("other-dead", &deadPid);
  ASSERT_EQ(symlink(stale.c_str(), (base_ + "/vev-link01").c_str()), 0);

  // Only the first folder has the prefix, a readable pid and a dead owner. The others each miss
  // one condition and must stay.
  EXPECT_EQ(RemoveStaleRunFolders(), 1);
  EXPECT_FALSE(Exists(stale));
  EXPECT_TRUE(Exists(live));
  EXPECT_TRUE(Exists(nopid));
  EXPECT_TRUE(Exists(garbage));
  EXPECT_TRUE(Exists(other));
  EXPECT_TRUE(Exists(base_ + "/vev-link01"));  // a link is not a folder of ours

  // Giving a folder to another user takes root, so this part is left out for ordinary users.
  if (getuid() == 0) {
    // Another user's folder stays, whatever its pid file says.
    const std::string foreign = folder("vev-foreign", &deadPid);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_EQ(RemoveStaleRunFolders(), 0);
    EXPECT_TRUE(Exists(foreign));
  }
}

TEST_F(RunFilesTest, PartialFileAppearsOnlyWhenCommittedWithTheUmask) {
  const std::string target = base_ + "/picture.png";
  WriteText(target, "old");
  // The umask belongs to the whole process, so it is put back after the commit. Mode 0666 without
  // the bits of 027 leaves the 0640 expected below.
  const mode_t old = umask(027);
  PartialFile p;
  ASSERT_TRUE(PartialFileOpen(&p, target.c_str()));
  std::fputs("new", p.file);
  EXPECT_EQ(ReadText(target), "old");  // the target keeps its contents until the end
  ASSERT_TRUE(PartialFileCommit(&p));
  umask(old);
  EXPECT_EQ(ReadText(target), "new");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(RememberedRunFiles(), 0);

  PartialFile dropped;
  ASSERT_TRUE(PartialFileOpen(&dropped, (base_ + "/gone.gif").c_str()));
  // The name is copied first, so it can still be checked after the drop.
  const std::string temp = dropped.temp;
  PartialFileDrop(&dropped);
  EXPECT_FALSE(Exists(temp));
  EXPECT_FALSE(Exists(base_ + "/gone.gif"));
  // A failed open must not leave a remembered file behind, hence the count of 0 after it.
  EXPECT_FALSE(PartialFileOpen(&dropped, (base_ + "/no/such/folder/x").c_str()));
  EXPECT_EQ(RememberedRunFiles(), 0);
}

}  // namespace
#endif
