#include "project/play_settings.h"

#include <type_traits>

// The block in file order. A new setting is a field of the struct and one entry in each of
// the two tables here; the readers and writers walk the block by index.
const char SettingNames[SettingCount][SettingNameRoom] = {
    "MoverCount",       "SizePercent",   "Heading",          "PickBias",     "Lifetime",       "SceneLifetime",
    "EntryDelay",       "SizeVariation", "HeadingVariation", "Speed",        "SpeedVariation", "TurnRate",
    "SpinRate",         "PauseChance",   "ReverseChance",    "MotionStyle",  "BackgroundMode", "RandomPick",
    "BackgroundColour", "DoubleSpeed",   "RotateActors",     "FaceDirection"};

namespace {

static_assert(std::is_standard_layout<PlaySettings>::value, "the offsets below need a standard layout");

const size_t StoredOffsets[SettingCount] = {
    offsetof(PlaySettings, MoverCount),       offsetof(PlaySettings, SizePercent),
    offsetof(PlaySettings, Heading),          offsetof(PlaySettings, PickBias),
    offsetof(PlaySettings, Lifetime),         offsetof(PlaySettings, SceneLifetime),
    offsetof(PlaySettings, EntryDelay),       offsetof(PlaySettings, SizeVariation),
    offsetof(PlaySettings, HeadingVariation), offsetof(PlaySettings, Speed),
    offsetof(PlaySettings, SpeedVariation),   offsetof(PlaySettings, TurnRate),
    offsetof(PlaySettings, SpinRate),         offsetof(PlaySettings, PauseChance),
    offsetof(PlaySettings, ReverseChance),    offsetof(PlaySettings, MotionStyle),
    offsetof(PlaySettings, BackgroundMode),   offsetof(PlaySettings, RandomPick),
    offsetof(PlaySettings, BackgroundColour), offsetof(PlaySettings, DoubleSpeed),
    offsetof(PlaySettings, RotateActors),     offsetof(PlaySettings, FaceDirection)};

}  // namespace

// Every field of the block is a 32-bit integer; reading a signed one through its unsigned
// counterpart is allowed, and gives the word the file holds.
uint32_t& PlaySettings::operator[](int index) {
  return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(this) + StoredOffsets[index]);
}

uint32_t PlaySettings::operator[](int index) const {
  return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(this) + StoredOffsets[index]);
}
