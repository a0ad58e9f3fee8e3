// Every test process keeps its settings in a folder of its own: a test that falls back to the
// default profile must neither read nor write the user's own settings, nor race another test
// process that CTest runs at the same time.
#if !defined(_WIN32)
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {
struct PrivateConfigHome {
  std::string dir;
  PrivateConfigHome() {
    std::error_code error;
    std::string pattern = std::filesystem::temp_directory_path(error).string();
    if (error || pattern.empty()) pattern = "/tmp";
    pattern += "/vevtest-config-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~PrivateConfigHome() {
    if (dir.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }
};
PrivateConfigHome Home;
}  // namespace
#endif
