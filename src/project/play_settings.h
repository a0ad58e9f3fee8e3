// The play settings of a movie: one struct that the project file fills, the loader hands over
// and the run reads (fields 4, 5, 10 and 18 to 39 of the project file).
#pragma once
#include <cstddef>
#include <cstdint>

struct PlaySettings {
  // Fields 4, 5 and 10, stored apart from the others.
  uint32_t Embedded = 0;  // the tracks, pictures and actors are inside the project file
  uint32_t OverDesktop = 0;
  uint32_t LoopBackground = 0;

  // Fields 18 to 39, stored together in this order.
  int32_t MoverCount = 0;
  int32_t SizePercent = 0;
  int32_t Heading = 0;
  int32_t PickBias = 0;
  int32_t Lifetime = 0;
  int32_t SceneLifetime = 0;
  int32_t EntryDelay = 0;
  int32_t SizeVariation = 0;
  int32_t HeadingVariation = 0;
  int32_t Speed = 0;
  int32_t SpeedVariation = 0;
  int32_t TurnRate = 0;
  int32_t SpinRate = 0;
  int32_t PauseChance = 0;
  int32_t ReverseChance = 0;
  int32_t MotionStyle = 0;
  int32_t BackgroundMode = 0;
  int32_t RandomPick = 0;
  uint32_t BackgroundColour = 0;
  int32_t DoubleSpeed = 0;
  // The run copies this one into its state (common/run_state.h).
  int32_t RotateActors = 0;
  int32_t FaceDirection = 0;

  // The settings stored together, by their place in that block (0 is MoverCount), as the
  // 32-bit words the file holds: readers, writers and tools walk the block by index.
  // index must be below SettingCount.
  uint32_t& operator[](int index);
  uint32_t operator[](int index) const;
};

// The block of settings stored together: its length and the names in file order.
constexpr int SettingCount = 22;
constexpr int SettingNameRoom = 20;                             // the longest name and its zero fit
extern const char SettingNames[SettingCount][SettingNameRoom];  // "MoverCount" ... "FaceDirection"
