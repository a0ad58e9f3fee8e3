// A preloaded observer for the live-desktop suites (tests/e2e/live_*.sh), built by them with cc.
//
// LIVE_FRAME_LOG=FILE   one line per picture shown (SDL_UpdateWindowSurface[Rects]): the real
//                       monotonic time in nanoseconds, read from the kernel, so that a faked
//                       clock does not change what is measured.
// LIVE_ALLOC_LOG=FILE   counts every allocation call of the process (malloc, calloc, realloc,
// LIVE_ALLOC_FROM_MS=A  posix_memalign, aligned_alloc, memalign; operator new ends in malloc)
// LIVE_ALLOC_TO_MS=B    made between A and B ms after the start, and the pictures shown meanwhile,
//                       with the call stacks; written to FILE at the first call after B: a line
//                       "frames N allocations M", then per stack "count OWNER" and its frames,
//                       OWNER being the first object on the stack that is not the C or C++
//                       runtime (or this observer).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

enum { Depth = 12, Slots = 8192 };
struct Site {
  void* frames[Depth];
  int depth;
  long count;
};
static struct Site sites[Slots];
static atomic_flag lock = ATOMIC_FLAG_INIT;
static long long startNs, fromNs = -1, toNs = -1;
static atomic_long allocations, frames;
static atomic_int dumped;
static int allocFd = -1, frameFd = -1;
static __thread int inside;

static long long RealNow(void) {
  struct timespec t;
  syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long EnvMs(const char* name) {
  const char* v = getenv(name);
  return v && *v ? atoll(v) * 1000000LL : -1;
}

__attribute__((constructor)) static void Start(void) {
  startNs = RealNow();
  const char* f = getenv("LIVE_FRAME_LOG");
  if (f && *f) frameFd = open(f, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const char* a = getenv("LIVE_ALLOC_LOG");
  if (a && *a) {
    allocFd = open(a, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    fromNs = EnvMs("LIVE_ALLOC_FROM_MS");
    toNs = EnvMs("LIVE_ALLOC_TO_MS");
    void* prime[2];
    inside = 1;
    backtrace(prime, 2);  // loads the unwinder now, not inside an allocation
    inside = 0;
  }
}

static const char* Owner(void* address) {
  Dl_info info;
  if (!dladdr(address, &info) || !info.dli_fname) return "?";
  const char* base = strrchr(info.dli_fname, '/');
  base = base ? base + 1 : info.dli_fname;
  return base;
}

static int Runtime(const char* object) {
  return strncmp(object, "libc.so", 7) == 0 || strncmp(object, "libstdc++", 9) == 0 ||
         strncmp(object, "live_shim", 9) == 0 || strncmp(object, "libgcc_s", 8) == 0;
}

static void Say(const char* text) {
  ssize_t n = write(allocFd, text, strlen(text));
  (void)n;
}

static void Dump(void) {
  char line[512];
  snprintf(line, sizeof line, "frames %ld allocations %ld\n", atomic_load(&frames), atomic_load(&allocations));
  Say(line);
  for (;;) {
    int best = -1;
    for (int i = 0; i < Slots; ++i)
      if (sites[i].count > 0 && (best < 0 || sites[i].count > sites[best].count)) best = i;
    if (best < 0) break;
    const char* owner = "?";
    for (int k = 0; k < sites[best].depth; ++k) {
      owner = Owner(sites[best].frames[k]);
      if (!Runtime(owner)) break;
    }
    snprintf(line, sizeof line, "%ld %s\n", sites[best].count, owner);
    Say(line);
    backtrace_symbols_fd(sites[best].frames, sites[best].depth, allocFd);
    sites[best].count = 0;
  }
  close(allocFd);
}

static void Note(void) {
  if (allocFd < 0 || inside) return;
  const long long now = RealNow() - startNs;
  if (now < fromNs) return;
  if (now >= toNs) {
    if (!atomic_exchange(&dumped, 1)) {
      inside = 1;
      while (atomic_flag_test_and_set(&lock)) {
      }
      Dump();
      atomic_flag_clear(&lock);
      inside = 0;
    }
    return;
  }
  inside = 1;
  void* stack[Depth + 2];
  int depth = backtrace(stack, Depth + 2) - 2;
  if (depth < 0) depth = 0;
  uintptr_t hash = 1469598103934665603u;
  for (int k = 0; k < depth; ++k) hash = (hash ^ (uintptr_t)stack[k + 2]) * 1099511628211u;
  while (atomic_flag_test_and_set(&lock)) {
  }
  atomic_fetch_add(&allocations, 1);
  for (int probe = 0; probe < Slots; ++probe) {
    struct Site* s = &sites[(hash + probe) % Slots];
    if (s->count == 0) {
      memcpy(s->frames, stack + 2, sizeof(void*) * depth);
      s->depth = depth;
    } else if (s->depth != depth || memcmp(s->frames, stack + 2, sizeof(void*) * depth) != 0) {
      continue;
    }
    ++s->count;
    break;
  }
  atomic_flag_clear(&lock);
  inside = 0;
}

void* malloc(size_t n) {
  Note();
  return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
  Note();
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  Note();
  return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
  Note();
  return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
  Note();
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
  Note();
  void* p = __libc_memalign(a, n);
  if (!p) return 12;
  *out = p;
  return 0;
}

static void Shown(void) {
  const long long now = RealNow();
  if (allocFd >= 0 && now - startNs >= fromNs && now - startNs < toNs) atomic_fetch_add(&frames, 1);
  if (frameFd < 0) return;
  char line[32];
  const int n = snprintf(line, sizeof line, "%lld\n", now);
  ssize_t w = write(frameFd, line, (size_t)n);
  (void)w;
}

typedef struct SDL_Window SDL_Window;
typedef struct SDL_Rect SDL_Rect;
int SDL_UpdateWindowSurface(SDL_Window* window) {
  static int (*real)(SDL_Window*);
  if (!real) real = (int (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
  Shown();
  return real(window);
}
int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
  static int (*real)(SDL_Window*, const SDL_Rect*, int);
  if (!real) real = (int (*)(SDL_Window*, const SDL_Rect*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
  Shown();
  return real(window, rects, count);
}
