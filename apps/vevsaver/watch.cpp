/*
 * Keeps a child process playing a movie and replaces it when a watched file's time or size changes
 * and the target still builds. RunWatch polls about once a second: Changed compares the disk with
 * the stored Seen records, PrepareWatched yields a playable path plus the next files to watch, and
 * StopPlayer and StartPlayer swap the child. A failed build leaves the running child alone. The
 * signal handler only sets StopWatching, so the child and the temporary folder are cleaned up in
 * ordinary code after the loop.
 */
#include "apps/vevsaver/watch.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "apps/vev/manifest.h"
#include "apps/vev/vev_tool.h"
#include "project/movie_format.h"

namespace {

volatile sig_atomic_t StopWatching = 0;
void OnStopSignal(int) { StopWatching = 1; }

// What a watched file was when last looked at; a file that is missing counts as a state too.
struct Seen {
  std::string Path;
  // -1 in all three stands for a missing file, since a real size is never negative.
  long long Seconds = -1, Nanos = -1, Size = -1;
};

Seen Look(const std::string& path) {
  Seen s;
  s.Path = path;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    s.Seconds = static_cast<long long>(st.st_mtim.tv_sec);
    s.Nanos = static_cast<long long>(st.st_mtim.tv_nsec);
    s.Size = static_cast<long long>(st.st_size);
  }
  return s;
}

bool Changed(const std::vector<Seen>& seen) {
  for (const Seen& s : seen) {
    Seen now = Look(s.Path);
    // Any difference counts, even an older time. A file that stays missing compares equal (-1 to
    // -1), so a failed build is not retried every round, while its appearing or vanishing is a
    // change.
    if (now.Seconds != s.Seconds || now.Nanos != s.Nanos || now.Size != s.Size) return true;
  }
  return false;
}

// Without the extension, the first byte that is not blank decides: "\n  {" is a manifest, while an
// empty or all-blank file is not.
bool IsManifest(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (LowerExtension(path) == ".json") return true;
  for (uint8_t c : bytes) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '{';
  }
  return false;
}

}  // namespace

int PrepareWatched(const std::string& target, const std::string& tempMovie, std::string* movie,
                   std::vector<std::string>* files, std::string* error) {
  // Set before the first possible failure, so that an unreadable target is still watched.
  files->assign(1, target);
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(target, &bytes, error)) return 0;
  if (IsManifest(target, bytes)) {
    Manifest m;
    std::vector<uint8_t> built;
    int ok = BuildFromManifestFile(target, &m, false, &built);
    *files = m.Files;
    // Runs before the result is checked: a failed build must also leave something to watch.
    if (files->empty()) files->push_back(target);
    if (!ok) {
      *error = m.Error;
      return 0;
    }
    // An actor manifest builds, but into a cast member the player cannot play.
    if (SniffKind(built) != "project") {
      *error = target + ": an actor manifest; --watch plays a project manifest or a movie";
      return 0;
    }
    if (!WriteFileAtomically(tempMovie, built, error)) return 0;
    *movie = tempMovie;
    return 1;
  }
  std::string kind = SniffKind(bytes);
  if (kind == "project") {
    StoredProject p;
    // The parsed project is thrown away; parsing only proves that the file can be read. A packed
    // movie goes through on its kind alone.
    if (!ParseProject(bytes, &p, error)) {
      *error = target + ": " + *error;
      return 0;
    }
  } else if (kind != "packed") {
    *error = target + ": not a movie (.vev) or a manifest (.json)";
    return 0;
  }
  *movie = target;
  return 1;
}

namespace {

pid_t StartPlayer(const std::string& self, const std::vector<std::string>& playArgs, const std::string& movie) {
  std::vector<std::string> args;
  args.push_back(self);
  args.insert(args.end(), playArgs.begin(), playArgs.end());
  args.push_back(movie);
  std::vector<char*> argv;
  // Pointers are taken only once args is complete, because a later push_back could move the
  // strings.
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execv(self.c_str(), argv.data());
    std::fprintf(stderr, "vevsaver: cannot start %s: %s\n", self.c_str(), std::strerror(errno));
    // _exit skips the exit handlers and stdio buffers copied from the parent by fork.
    _exit(127);
  }
  return pid;
}

void StopPlayer(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 50; ++i) {  // five seconds, then it is ended outright
    // Returning here also reaps the child. WNOHANG gives 0 while it still runs, so the wait is at
    // most 50 naps of 0.1 s.
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    struct timespec t = {0, 100000000};
    nanosleep(&t, nullptr);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

}  // namespace

int RunWatch(const std::string& self, const std::string& target, const std::vector<std::string>& playArgs) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vevsaver-watch-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back(0);
  if (!mkdtemp(dir.data())) {
    std::fprintf(stderr, "vevsaver: cannot make a private temporary folder: %s\n", std::strerror(errno));
    return 1;
  }
  const std::string tempDir = dir.data(), tempMovie = tempDir + "/movie.vev", banner = tempDir + "/banner";
  // The player shows what this file says over its picture (a broken edit's message).
  setenv("VEVSAVER_BANNER_FILE", banner.c_str(), 1);
  struct sigaction stop;
  std::memset(&stop, 0, sizeof stop);
  stop.sa_handler = OnStopSignal;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);

  pid_t player = -1;
  int result = 0;
  std::vector<Seen> seen;
  std::vector<std::string> lastGood;
  bool first = true;
  while (!StopWatching) {
    // seen is empty in the first round and Changed would answer false, so first forces the initial
    // build.
    if (first || Changed(seen)) {
      std::vector<std::string> files;
      std::string movie, error;
      // Looked at before building, so that an edit made during the build is seen next time.
      std::vector<Seen> before;
      int ok = PrepareWatched(target, tempMovie, &movie, &files, &error);
      for (const std::string& f : files) before.push_back(Look(f));
      if (ok) {
        StopPlayer(player);
        // Removed before the new player starts, or it would find the message of an edit already
        // mended.
        unlink(banner.c_str());
        player = StartPlayer(self, playArgs, movie);
        lastGood = files;
        if (!first) std::fprintf(stderr, "vevsaver: %s changed: playing it again\n", target.c_str());
      } else {
        // The files of the last good version are watched too: mending any of them is seen.
        for (const std::string& f : lastGood) before.push_back(Look(f));
        const std::string message =
            "vevsaver: " + error + (player > 0 ? " (the last good movie plays on)" : " (waiting for a change)");
        std::fprintf(stderr, "%s\n", message.c_str());
        std::string ignored;
        if (player > 0 && !WriteFileAtomically(banner, std::vector<uint8_t>(message.begin(), message.end()), &ignored))
          std::fprintf(stderr, "vevsaver: cannot show it in the window: %s\n", ignored.c_str());
      }
      seen = before;
      first = false;
    }
    if (player > 0) {
      int status = 0;
      if (waitpid(player, &status, WNOHANG) == player) {
        // The child's own exit code is passed on, including 127 from a failed execv; death by a
        // signal becomes 1.
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        // The pid is reaped and may be reused, so StopPlayer below must not signal it.
        player = -1;
        break;
      }
    }
    // Ten short naps rather than one long one, so that a stop request is noticed quickly.
    for (int i = 0; i < 10 && !StopWatching; ++i) {
      struct timespec t = {0, 100000000};
      nanosleep(&t, nullptr);
    }
  }
  StopPlayer(player);
  for (const std::string& f : {tempMovie, banner}) {
    unlink(f.c_str());
    // rmdir removes only an empty folder, so the .part names go too; unlinking an absent one
    // merely fails.
    unlink((f + ".part").c_str());
  }
  rmdir(tempDir.c_str());
  return result;
}
