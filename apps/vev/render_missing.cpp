// Stands in for vev render in builds without the headless renderer.
#include <cstdio>

#include "apps/vev/render.h"

int VevRender(int, char**) {
  std::fprintf(stderr, "vev: rendering is not in this build\n");
  return 2;
}
