// vev: inspect, unpack, build and render movies.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/options/options.h"
#include "apps/vev/vev_tool.h"

namespace {

enum VevOption { VevHelp };

const OptionSpec VevOptions[] = {
    {VevHelp, "help", 'h', OptionValue::None, nullptr, "this text (also vev help)"},
};

const OptionTable VevTable = {
    "vev",
    VevOptions,
    sizeof VevOptions / sizeof VevOptions[0],
    "usage: vev COMMAND [options]\n"
    "\n"
    "commands:\n"
    "  info FILE [--json]           what a project, actor or packed project holds\n"
    "  unpack FILE DIR              a manifest (movie.json) and every picture, track and frame\n"
    "  make MANIFEST -o FILE        a project or actor file from a manifest (--packed: a ZIP)\n"
    "  new DIR [-o MOVIE.vev]       a movie and its manifest from a folder of pictures and sounds\n"
    "  render PROJECT [options]     renders a movie headless to image files\n"
    "  thumbnail MOVIE OUT.png      a small PNG of a movie for file managers (--size N)\n"
    "\n",
    "options:",
    "\nvev COMMAND --help tells more.\n"};

#if !defined(VEV_TOOL_RENDER)
// The Windows tool comes without the headless renderer (see CMakeLists.txt), and so without
// the thumbnails that may need it.
int RenderMissing() {
  std::fprintf(stderr, "vev: rendering is not in this build\n");
  return 2;
}
#endif

int Dispatch(int argc, char** argv) {
  std::string command = argv[1];
  if (command == "help") {
    PrintOptionHelp(VevTable, stdout);
    return 0;
  }
  if (!command.empty() && command[0] == '-') {
    // vev's own options come before the command: only the help for now.
    ArgReader reader(VevTable, 2, argv);
    const Arg a = reader.Next();
    if (a.Kind == ArgKind::Error) return OptionUsageError(VevTable, reader.Error());
    PrintOptionHelp(VevTable, stdout);
    return 0;
  }
  if (command == "info") return VevInfo(argc - 1, argv + 1);
  if (command == "unpack") return VevUnpack(argc - 1, argv + 1);
  if (command == "make") return VevMake(argc - 1, argv + 1);
  if (command == "new") return VevNew(argc - 1, argv + 1);
#if defined(VEV_TOOL_RENDER)
  if (command == "render") return VevRender(argc - 1, argv + 1);
  if (command == "thumbnail") return VevThumbnail(argc - 1, argv + 1);
#else
  if (command == "render" || command == "thumbnail") return RenderMissing();
#endif
  std::fprintf(stderr, "vev: unknown command '%s'\n", command.c_str());
  PrintOptionHelp(VevTable, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintOptionHelp(VevTable, stderr);
    return 2;
  }
  int status = Dispatch(argc, argv);
  // What went to standard output (vev info's report) must have arrived: a full disc or a
  // closed pipe is a failure like any other output's.
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status == 0) {
    std::fprintf(stderr, "vev: cannot write standard output: %s\n", std::strerror(errno ? errno : EIO));
    status = 1;
  }
  return status;
}
