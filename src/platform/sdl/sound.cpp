// SDL back end: the wave player and the MIDI sequencer on SDL_mixer. Without a sound device
// everything still answers as if it played, and nothing is heard.
#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/trace.h"
#include "platform/emulated/midi_table.h"
#include "platform/platform.h"
#include "platform/sdl/internal.h"

namespace sdlb {
namespace {

// Ready: the device works but is closed, since nothing has needed it yet: an open device keeps
// a thread of SDL's waking every buffer, even while it only plays silence.
enum class AudioState { Untried, Ready, Working, Silent };

constexpr int WaveChannel = 0;

struct MidiDevice : MidiDeviceBase {
  Mix_Music* music = nullptr;
  uint32_t generation = 0;  // the play this device is waiting on
  int32_t from = 0, to = -1;
  uint32_t startedAt = 0;
};

}  // namespace

struct SdlSoundPart {
  AudioState audio = AudioState::Untried;
  uint32_t musicEvent = 0;
  bool midiDecoder = false;
  Mix_Chunk* currentWave = nullptr;
  MidiDeviceTable<MidiDevice> devices;
  // Every start, stop or close of the music makes a new generation: a finished notice of an
  // older one (the hook also fires when the music is halted) is recognised as stale.
  std::atomic<uint32_t> musicGeneration{1};
};

SdlSoundPart* NewSoundPart() { return new SdlSoundPart(); }
void FreePart::operator()(SdlSoundPart* part) const { delete part; }

namespace {

SdlSoundPart& Snd() { return *Host().sound; }

// Runs on the audio thread (or inside Mix_HaltMusic): it only posts to the main thread.
void MusicFinishedHook() {
  if (!Snd().musicEvent) return;
  SDL_Event e;
  SDL_zero(e);
  e.type = Snd().musicEvent;
  e.user.code = static_cast<Sint32>(Snd().musicGeneration.load());
  SDL_PushEvent(&e);
}

bool OpenDevice() {
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) return false;
  Mix_AllocateChannels(4);
  Mix_HookMusicFinished(MusicFinishedHook);
  return true;
}

// Whether there is sound output, learnt once by opening the device; a device opened only to
// learn that is closed again.
bool ProbeAudio() {
  if (Snd().audio != AudioState::Untried) return Snd().audio == AudioState::Ready || Snd().audio == AudioState::Working;
  Snd().audio = AudioState::Silent;
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
  if (!Snd().musicEvent) {
    uint32_t t = SDL_RegisterEvents(1);
    if (t != static_cast<uint32_t>(-1)) Snd().musicEvent = t;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Trace("No sound output (%s): playing silently\n", SDL_GetError());
    return false;
  }
  Mix_Init(MIX_INIT_MID);
  if (!OpenDevice()) {
    Trace("No sound output (%s): playing silently\n", Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Snd().midiDecoder = Mix_HasMusicDecoder("MIDI") == SDL_TRUE;
  Mix_HookMusicFinished(nullptr);
  Mix_CloseAudio();
  Snd().audio = AudioState::Ready;
  return true;
}

// The device open, for something to be loaded or played.
bool EnsureAudio() {
  if (!ProbeAudio()) return false;
  if (Snd().audio == AudioState::Working) return true;
  if (!OpenDevice()) {
    Trace("No sound output (%s): playing silently\n", Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Snd().audio = AudioState::Silent;
    return false;
  }
  Snd().audio = AudioState::Working;
  return true;
}

MidiDevice* FindDevice(uint32_t id) { return Snd().devices.Find(id); }

// The synthesizer reads its sound fonts whole, on threads of its own, and some of its readers
// crash rather than fail when memory runs out: under an address-space limit without room for
// them (twice their size, a stack per processor and a margin) the music stays silent.
bool RoomForSoundFonts() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  uint64_t fonts = 0;
  const char* list = Mix_GetSoundFonts();
  for (const char* p = list; p && *p;) {
    const char* end = std::strchr(p, ';');
    const std::string path = end ? std::string(p, end) : std::string(p);
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0) fonts += uint64_t(st.st_size);
    if (!end) break;
    p = end + 1;
  }
  uint64_t used = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    unsigned long long pages = 0;
    if (std::fscanf(f, "%llu", &pages) == 1) used = pages * uint64_t(sysconf(_SC_PAGESIZE));
    std::fclose(f);
  }
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  const uint64_t need = 2 * fonts + uint64_t(cpus > 0 ? cpus : 1) * (16u << 20) + (64u << 20);
  if (used + need <= uint64_t(limit.rlim_cur)) return true;
  Trace("Too little memory for the MIDI sound fonts (%llu MiB free, %llu MiB needed): the music stays silent\n",
        (unsigned long long)((uint64_t(limit.rlim_cur) > used ? uint64_t(limit.rlim_cur) - used : 0) >> 20),
        (unsigned long long)(need >> 20));
  return false;
}

// The first 12 bytes of the file (fewer when it is shorter); -1 when it cannot be read. Read
// without a stream, which would allocate its buffer at every effect played.
int ReadHeader(const char* path, unsigned char (&h)[12]) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  size_t n = 0;
  while (n < sizeof h) {
    const ssize_t got = read(fd, h + n, sizeof h - n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    n += size_t(got);
  }
  close(fd);
  return static_cast<int>(n);
}

// The file starts like a RIFF WAVE file; anything else is refused without being decoded.
bool LooksLikeWave(const char* path) {
  unsigned char h[12];
  return ReadHeader(path, h) == 12 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVE", 4) == 0;
}

bool LooksLikeMidi(const char* path) {
  unsigned char h[12];
  const int n = ReadHeader(path, h);
  // A standard MIDI file, or one wrapped in RIFF (RMID).
  return n >= 4 && (std::memcmp(h, "MThd", 4) == 0 ||
                    (n == 12 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "RMID", 4) == 0));
}

void HaltMusicOf(MidiDevice& d) {
  if (!d.playing) return;
  d.playing = false;
  ++Snd().musicGeneration;
  if (Snd().audio == AudioState::Working) Mix_HaltMusic();
}

void Notify(WindowHandle window, uintptr_t code, uint32_t id) {
  if (window) PlatformPostMessage(window, VMM_MCINOTIFY, code, static_cast<intptr_t>(id));
}

void Finished(MidiDevice& d) {
  d.playing = false;
  Notify(MidiDeviceTable<MidiDevice>::TakeNotify(d), VMCI_NOTIFY_SUCCESSFUL, d.id);
}

}  // namespace

uint32_t MusicFinishedEventType() { return Snd().musicEvent; }

void OnMusicFinishedMessage(uint32_t generation) {
  for (MidiDevice& d : Snd().devices.Devices()) {
    if (d.playing && d.generation == generation) {
      Finished(d);
      return;
    }
  }
}

void PollSound() {
  // A play that asked for a range ends at its end, which the mixer does not know.
  for (MidiDevice& d : Snd().devices.Devices()) {
    if (!d.playing || d.to < 0) continue;
    uint32_t span = d.to > d.from ? uint32_t(d.to - d.from) : 0;
    if (SDL_GetTicks() - d.startedAt >= span) {
      ++Snd().musicGeneration;
      if (Snd().audio == AudioState::Working) Mix_HaltMusic();
      Finished(d);
    }
  }
}

void ShutdownSound() {
  if (Snd().audio == AudioState::Ready) {
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Snd().audio = AudioState::Untried;
  }
  if (Snd().audio != AudioState::Working) return;
  Mix_HookMusicFinished(nullptr);
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  if (Snd().currentWave) Mix_FreeChunk(Snd().currentWave);
  Snd().currentWave = nullptr;
  for (MidiDevice& d : Snd().devices.Devices())
    if (d.music) Mix_FreeMusic(d.music);
  Snd().devices.Clear();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  Snd().audio = AudioState::Untried;
}

}  // namespace sdlb

using namespace sdlb;

// ---------------------------------------------------------------- wave player
int PlatformPlaySound(const char* fileName, uint32_t flags) {
  if (!fileName) {
    if (Snd().audio == AudioState::Working) Mix_HaltChannel(WaveChannel);
    return 1;
  }
  if (!LooksLikeWave(fileName)) return 0;
  if (!EnsureAudio()) return 1;
  Mix_Chunk* chunk = Mix_LoadWAV(fileName);
  if (!chunk) return 0;
  Trace("Wave player plays %s%s\n", fileName, (flags & VSND_LOOP) ? " looping" : "");
  // The new sound cuts the old one off; the old one's memory goes only once it is silent.
  Mix_HaltChannel(WaveChannel);
  if (Snd().currentWave) Mix_FreeChunk(Snd().currentWave);
  Snd().currentWave = chunk;
  Mix_PlayChannel(WaveChannel, chunk, (flags & VSND_LOOP) ? -1 : 0);
  return 1;
}

// ---------------------------------------------------------------- MIDI sequencer
int PlatformMidiOutputCount() { return ProbeAudio() && Snd().midiDecoder ? 1 : 0; }

int PlatformMidiMapperCaps(uint8_t caps[52]) {
  if (!caps || PlatformMidiOutputCount() == 0) return 0;
  std::memset(caps, 0, 52);
  static constexpr char name[] = "SDL_mixer MIDI";
  std::memcpy(caps + 8, name, sizeof name);
  return 1;
}

int PlatformMidiOpen(const char* fileName, uint32_t* deviceId) {
  if (!fileName || !deviceId || !LooksLikeMidi(fileName)) return 0;
  if (!EnsureAudio() || !Snd().midiDecoder || !RoomForSoundFonts()) return 0;
  Mix_Music* music = Mix_LoadMUS(fileName);
  if (!music) return 0;
  MidiDevice& d = Snd().devices.Open();
  d.music = music;
  *deviceId = d.id;
  return 1;
}

int PlatformMidiLength(uint32_t deviceId, int32_t* lengthMs) {
  MidiDevice* d = FindDevice(deviceId);
  if (!d || !lengthMs) return 0;
  double seconds = Mix_MusicDuration(d->music);
  *lengthMs = seconds > 0 && seconds < 2147483.0 ? static_cast<int32_t>(seconds * 1000.0) : 0;
  return 1;
}

int PlatformMidiPlay(uint32_t deviceId, int32_t from, int32_t to, WindowHandle notifyWindow) {
  MidiDevice* d = FindDevice(deviceId);
  if (!d) return 0;
  // One music plays at a time: another device's play is cut off and told so.
  for (MidiDevice& other : Snd().devices.Devices()) {
    if (&other != d && other.playing) {
      HaltMusicOf(other);
      Notify(MidiDeviceTable<MidiDevice>::TakeNotify(other), VMCI_NOTIFY_SUPERSEDED, other.id);
    }
  }
  if (d->playing) {
    HaltMusicOf(*d);
    Notify(MidiDeviceTable<MidiDevice>::TakeNotify(*d), VMCI_NOTIFY_SUPERSEDED, d->id);
  }
  uint32_t generation = ++Snd().musicGeneration;
  if (Mix_PlayMusic(d->music, 1) != 0) return 0;
  Trace("Sequencer plays device %u from %d to %d\n", d->id, int(from), int(to));
  if (from > 0) Mix_SetMusicPosition(from / 1000.0);
  d->playing = true;
  d->generation = generation;
  d->notify = notifyWindow;
  d->from = from;
  d->to = to;
  d->startedAt = SDL_GetTicks();
  return 1;
}

int PlatformMidiStop(uint32_t deviceId) {
  MidiDevice* d = FindDevice(deviceId);
  if (!d) return 0;
  if (d->playing) {
    HaltMusicOf(*d);
    Notify(MidiDeviceTable<MidiDevice>::TakeNotify(*d), VMCI_NOTIFY_ABORTED, d->id);
  }
  return 1;
}

int PlatformMidiClose(uint32_t deviceId, int) {
  return Snd().devices.Close(deviceId,
                             [](MidiDevice& d) {
                               HaltMusicOf(d);
                               if (d.music) Mix_FreeMusic(d.music);
                             })
             ? 1
             : 0;
}
