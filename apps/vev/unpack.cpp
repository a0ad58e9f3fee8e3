// vev unpack: a manifest and every part of a project or actor file, and the entries of a packed
// project extracted by the player's own rules.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/options/options.h"
#include "apps/vev/manifest.h"
#include "apps/vev/vev_tool.h"
#include "platform/platform.h"
#include "project/actor.h"
#include "project/file_util.h"
#include "project/movie_format.h"
#include "project/packed.h"
#include "project/zip_reader.h"

namespace {

enum UnpackOption { UnpackHelp };

const OptionSpec UnpackOptions[] = {
    {UnpackHelp, "help", 'h', OptionValue::None, nullptr, "this text"},
};

const OptionTable UnpackTable = {"vev unpack",
                                 UnpackOptions,
                                 sizeof UnpackOptions / sizeof UnpackOptions[0],
                                 "usage: vev unpack FILE DIR\n"
                                 "  Writes DIR/movie.json (a manifest vev make reads back) and every picture (.bmp),\n"
                                 "  track and actor frame of a project or actor file. A packed project's entries are\n"
                                 "  extracted into DIR first (never outside it) and its project is unpacked as well.\n",
                                 nullptr,
                                 nullptr};

// Writes a manifest's parts into the unpack folder, making the folders they lie in.
class Unpacker : public ManifestParts {
 public:
  std::string Dir;
  // Why the last Store failed. UnpackBytes prints it when encoding or writing the manifest answers
  // 0, so a failing path in Store has to fill it first.
  std::string Error;
  // Answers 1 or 0, with the reason in Error. For "a/b.bmp" the folder comes back as "a/", is cut
  // to "a" and made under Dir before the file is written; a bare name such as "movie.json" has no
  // folder and goes straight into Dir.
  int Store(const std::string& relative, const std::vector<uint8_t>& data) override {
    std::string folder = FolderOfPath(relative);
    if (!folder.empty()) folder.pop_back();  // Windows refuses a folder named with its trailing separator
    if (!folder.empty() && !MakeFolder(JoinPath(Dir, folder).c_str())) {
      Error = "cannot make " + JoinPath(Dir, folder);
      return 0;
    }
    return WriteWholeFile(JoinPath(Dir, relative), data, &Error);
  }

  int WriteManifest(const Json& j) {
    std::string text = j.dump(2) + "\n";
    return Store("movie.json", std::vector<uint8_t>(text.begin(), text.end()));
  }
};

// Answers 1 or 0, not a process status, so VevUnpack turns it round. Any kind but "project" is
// parsed as an actor, so a packed file must be dealt with before this is called.
int UnpackBytes(Unpacker* u, const std::string& path, const std::vector<uint8_t>& bytes, const std::string& kind) {
  std::string error;
  if (kind == "project") {
    StoredProject p;
    if (!ParseProject(bytes, &p, &error)) return Complain(path + ": " + error);
    Json j;
    // The order matters: the manifest is written only once encoding has succeeded, so a part that
    // cannot be stored leaves no new movie.json behind.
    if (!EncodeProjectManifest(p, u, &j) || !u->WriteManifest(j)) return Complain(u->Error);
    return 1;
  }
  StoredActor a;
  if (!ParseActor(bytes, &a, &error)) return Complain(path + ": " + error);
  Json j;
  if (!EncodeActorManifest(a, u, &j) || !u->WriteManifest(j)) return Complain(u->Error);
  return 1;
}

}  // namespace

int VevUnpack(int argc, char** argv) {
  std::vector<std::string> args;
  ArgReader reader(UnpackTable, argc, argv);
  for (Arg a = reader.Next(); a.Kind != ArgKind::End; a = reader.Next()) {
    if (a.Kind == ArgKind::Error) return OptionUsageError(UnpackTable, reader.Error());
    if (a.Kind == ArgKind::Operand) {
      args.push_back(a.Value);
    } else {
      // Help is the table's only option, so an argument that is neither an error nor an operand
      // can only be that.
      PrintOptionHelp(UnpackTable, stdout);
      return 0;
    }
  }
  if (args.size() != 2) return OptionUsageError(UnpackTable, "give the FILE to unpack and the DIR to write");
  const std::string& file = args[0];
  Unpacker u;
  u.Dir = args[1];
  std::vector<uint8_t> bytes;
  std::string kind;
  if (!LoadModelFile(file, &bytes, &kind)) return 1;
  // Made only after FILE has been read and recognised, so a mistyped FILE does not leave an empty
  // DIR.
  if (!MakeFolder(u.Dir.c_str())) return Problem("cannot make folder " + u.Dir);
  if (kind != "packed") return UnpackBytes(&u, file, bytes, kind) ? 0 : 1;

  // A packed project: its entries, extracted by the player's own rules, then its project, read
  // from the archive itself (a TSNxxx.vev already lying in DIR is never taken for it).
  ZipDirectory* dir = ZipReadDirectory(file.c_str());
  if (!dir) return Problem(file + ": the archive's directory cannot be read (damaged or truncated)");
  std::vector<uint8_t> project;
  int holdsProject = 0;
  // The first entry of that name decides, even if a later one repeats it. A failed read leaves
  // holdsProject at 0, which is reported only after the extraction.
  for (size_t i = 0; i < dir->Entries.size(); ++i) {
    if (dir->Entries[i].Name != PackedProjectName) continue;
    holdsProject = ZipReadEntry(dir, i, UnpackHardLimit, &project);
    break;
  }
  char noted[4096] = {};
  // ZipExtractAll is given no folder and works in the current one, so DIR is entered for it and
  // left again afterwards. A relative DIR such as "out" must be used from the starting folder:
  // from inside it, "out/movie.json" would mean out/out/movie.json.
  PlatformGetCurrentDirectory(noted, sizeof noted);
  if (!PlatformSetCurrentDirectory(u.Dir.c_str())) {
    ZipFreeDirectory(dir);
    return Problem("cannot enter " + u.Dir);
  }
  ZipExtractReport report;
  ZipExtractAll(dir, UnpackHardLimit, &report);
  ZipFreeDirectory(dir);
  PlatformSetCurrentDirectory(noted);
  std::fprintf(stderr, "vev: extracted %d entries (%d unsafe, %d damaged, %d unsupported, %d not writable)\n",
               report.Extracted, report.Unsafe, report.Damaged, report.Unsupported, report.WriteFailures);
  // Tested after the folder is restored and the counts are printed, so a damaged archive still
  // tells how far it got, but ends before any manifest is written.
  if (!report.Complete()) return Problem(file + ": damaged or truncated archive");
  if (!holdsProject) return Problem(file + ": no " + std::string(PackedProjectName));
  // Used only to name the project in messages; the bytes parsed are those read from the archive
  // above.
  std::string inner = JoinPath(u.Dir, PackedProjectName);
  // The entry's name does not prove its content: an actor or a nested archive under that name is
  // refused here, before UnpackBytes is told it is a project.
  if (SniffKind(project) != "project") return Problem(inner + ": not a project");
  return UnpackBytes(&u, inner, project, "project") ? 0 : 1;
}
