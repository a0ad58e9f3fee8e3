// The files a run leaves on disc until it ends: its private temporary folders and the outputs
// it is still writing under a temporary name. Each is remembered in fixed storage so that a
// signal handler can remove them all without allocating, and a later run can remove the
// folders of a run that was killed outright.
#pragma once
#include <cstdio>

// The file in every private folder that names the process owning it (its decimal pid).
constexpr const char* RunFolderPidFile = "vev.pid";

// Remembers a private folder just made and writes its pid file. Called by
// PlatformMakePrivateTempDir; 0 when the pid file cannot be written (the folder is then
// still remembered, so that it is removed with the rest).
int RememberRunFolder(const char* path);
// mkdtemp(pattern) and RememberRunFolder as one step, the stop signals held meanwhile; 0 (and
// nothing left) on failure. POSIX only.
int MakeRunFolder(char* pattern);
// Forgets the folder and removes its pid file: called before the folder itself is removed.
void ForgetRunFolder(const char* path);
// Remembers and forgets an output being written under a temporary name.
int RememberRunFile(const char* path);
void ForgetRunFile(const char* path);
// How many folders and files are remembered now (tests).
int RememberedRunFolders();
int RememberedRunFiles();

// Removes every remembered file, and every remembered folder with all it holds. Uses only
// async-signal-safe calls: a signal handler may call it, then end the process.
void RemoveRunFilesNow();

// The end of a process that an exception nothing catches reaches (for std::set_terminate): the
// run's files go (RemoveRunFilesNow), then one line on standard error, "<program>: out of memory"
// when memory or a thread could not be had, else "<program>: stopped by an internal error", and
// status 1. Writes only with write(2): nothing is allocated on the way out.
[[noreturn]] void EndOnUncaughtException(const char* program);

// Removes the private folders ("vev-*" in the temporary folder: $TMPDIR, else /tmp) that this
// user owns and whose pid file names a process that no longer exists. Folders without a pid
// file, of another user, or of a live process are left alone. Returns how many were removed.
int RemoveStaleRunFolders();

// Ends the process on SIGTERM, SIGINT and SIGHUP after removing the run's files: the handler
// removes them (RemoveRunFilesNow) and dies of the same signal. Used where nothing else has to
// be torn down in order (the headless back end).
void RemoveRunFilesOnStopSignals();

// An output written beside its target under a temporary name and renamed over it only once
// complete: a failed or interrupted write never leaves a partial file, and the target keeps
// its previous contents until then. New files get the user's umask (0666 & ~umask).
struct PartialFile {
  FILE* file = nullptr;
  char temp[4096] = {};
  char target[4096] = {};
};
// Opens the temporary file for writing; 0 (errno set) when it cannot be made.
int PartialFileOpen(PartialFile* partial, const char* target);
// A second descriptor of the open file, for writers that want a descriptor of their own to
// close (-1 when none); their writes land in the same file.
int PartialFileDuplicate(PartialFile* partial);
// Flushes and closes the file and renames it over the target; 1 on success. On any failure
// the temporary file is removed (errno tells why) and 0 returned.
int PartialFileCommit(PartialFile* partial);
// Closes and removes the temporary file without touching the target.
void PartialFileDrop(PartialFile* partial);
