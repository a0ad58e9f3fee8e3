// SDL back end: which font file the dialog's text is drawn in. The user's choice first, then
// what fontconfig makes of a plain sans-serif face on this machine, and the fixed DejaVu path
// the package puts there as the last resort.
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/sdl_host.h"

#ifndef VEV_DEJAVU_FONT
#define VEV_DEJAVU_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// fontconfig's file for family (empty: none). A configuration of its own, freed again, so that
// nothing of fontconfig stays behind in the process.
std::string MatchFont(const char* family) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return "";
  std::string file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (pattern) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch && name)
      file = reinterpret_cast<const char*>(name);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return file;
}

}  // namespace

std::vector<std::string> SdlDialogFontCandidates() {
  std::vector<std::string> found;
  auto add = [&found](const std::string& path) {
    if (!IsFile(path)) return;
    for (const std::string& f : found)
      if (f == path) return;
    found.push_back(path);
  };
  const char* chosen = std::getenv("VEVSAVER_FONT");
  if (chosen) add(chosen);
  add(MatchFont("sans-serif"));
  add(VEV_DEJAVU_FONT);
  add("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  add("/usr/share/fonts/dejavu/DejaVuSans.ttf");
  return found;
}
