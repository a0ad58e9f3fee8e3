// PNG pictures for the tool: the one reader (frames and backdrops for vev make, desktops for vev
// render) and the writer of rendered frames. Builds without libpng answer 0 with a reason.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// 1 when libpng is in this build.
int PngAvailable();

// 1 when the bytes open with the PNG signature.
int LooksLikePng(const std::vector<uint8_t>& bytes);

// Decodes a PNG into top-down RGB rows, 3 bytes a pixel, no padding; transparent parts are
// composed over the background colour (red, green, blue). Pictures larger than an Image may
// hold are refused.
int ReadPng(const std::vector<uint8_t>& bytes, const uint8_t background[3], std::vector<uint8_t>* rgb, int* width,
            int* height, std::string* error);

// Decodes a PNG into top-down RGBA rows, 4 bytes a pixel, colours not premultiplied;
// *hasAlpha tells whether the file holds any transparency (an alpha channel or tRNS).
int ReadPngRgba(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* rgba, int* width, int* height, bool* hasAlpha,
                std::string* error);

// Writes RGB rows (stride bytes apart) as a PNG file.
int WritePng(const std::string& path, const uint8_t* rgb, int width, int height, int stride, std::string* error);
