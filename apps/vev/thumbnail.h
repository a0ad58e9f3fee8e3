// vev thumbnail's parts that stand alone: the size it fits into and its resampler.
#pragma once
#include <cstdint>
#include <vector>

// The frames of a headless run a movie without a stored picture is shown by: every tenth
// from about a second in to five; the one with the most colours wins (the earliest of equals),
// which is the one where most of the cast has entered, whatever the background.
constexpr int ThumbnailFirstFrame = 30, ThumbnailLastFrame = 150, ThumbnailFrameStep = 10;

// How many different colours top-down RGB rows hold.
long CountColours(const uint8_t* rgb, size_t pixels);

// A side of 16 to 1024 pixels, in decimal: 1 and the value, else 0.
int ParseThumbnailSide(const char* text, long* out);
// The size a width x height picture takes, its shape kept, to fit side x side: its longer side
// becomes side, the other at least 1.
void FitThumbnail(int width, int height, int side, int* outWidth, int* outHeight);
// Top-down RGB rows (no padding) resampled to outWidth x outHeight with a tent filter as wide as
// the step: shrinking averages what lies under each output pixel, enlarging interpolates.
std::vector<uint8_t> ScaleRgb(const std::vector<uint8_t>& rgb, int width, int height, int outWidth, int outHeight);
