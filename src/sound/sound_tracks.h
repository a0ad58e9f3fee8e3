// The start-up and teardown of a run's sound tracks: the temporary sound files in a private
// folder of the run, the background track (wave or MIDI), and their removal.
#pragma once
#include <cstdint>

#include "common/runtime.h"

class MidiPlayer;

// Track indexes in SoundTracks::SoundData.
constexpr int TrackBackground = 0;
constexpr int TrackBounce = 1;
constexpr int TrackAppear = 2;
constexpr int TrackRestart = 3;

// The temporary files; the background track uses the first or the second.
constexpr const char* TempBackgroundWave = "temp1.wav";
constexpr const char* TempBackgroundMidi = "temp1.mid";
// Names are kept as characters, not pointers, so that the table needs no relocation.
constexpr char TempEffectFiles[4][10] = {"", "temp2.wav", "temp3.wav", "temp4.wav"};

constexpr const char* ShortWriteBackgroundText =
    "Insufficent disk space for Tessarin screensaver to re-save background soundtrack; please free at least %ldk\n";
constexpr const char* ShortWriteEffectText =
    "Insufficent disk space for Tessarin screensaver to re-save a .wav soundtrack; please free at least %ldk\n";

// Shown instead when the run's private folder cannot be made at all (the temporary folder is
// missing or cannot be written): no amount of freed space would help.
constexpr const char* TempFolderFailedText =
    "Tessarin screensaver cannot create a folder for its soundtracks in the temporary folder; please check that "
    "the temporary folder exists and can be written\n";

// A run's four tracks as the project gave them, and the private folder their temporary files
// go to. The run (the shell's Viewer) holds one and frees SoundData.
struct SoundTracks {
  uint8_t* SoundData[4] = {};  // allocated with new[]; null: the track is absent (or dropped)
  uint32_t SoundSize[4] = {};
  char SoundName[4][256] = {};  // as stored in the project: at most 255 bytes
  // The private folder that holds this run's temporary sound files ("" until the start makes it).
  char TempFolder[PathCapacity] = {};
};

// 1 when the track name's extension is "wav" in any case. The extension is the text after the
// last dot, when that dot lies after the last backslash and is not the first character.
int IsWaveTrackName(const char* name);

// The start-up's sound set-up, after the first frame: with soundsOn 0 drops every track;
// otherwise writes every track that will play into the run's private folder (TempFolder, made
// here), starts the background track as a wave or on midi (looping when loopBackground is
// set), and drops the effects beside a wave background. A short write, or a folder that cannot
// be made, shows its message and ends the process with exit code 0.
void StartSoundTracks(SoundTracks* tracks, MidiPlayer* midi, int32_t soundsOn, uint32_t loopBackground);

// The teardown: stops and closes the MIDI track, stops the wave, deletes the temporary files
// and the private folder. Nothing outside that folder is touched.
void EndSoundTracks(SoundTracks* tracks, MidiPlayer* midi);

// The path of one temporary file in the run's folder; 0 when there is no folder or the path
// does not fit.
int TempSoundPath(const SoundTracks* tracks, const char* fileName, char* out, int size);
