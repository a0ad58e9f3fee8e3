// Pictures in the forms people have (PNG, GIF, JPEG) made into the 24-bit BMPs the player reads:
// transparency becomes the white key, an animated GIF becomes frames, a backdrop fits a mode.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct StoredBmp;

// A decoded picture: top-down rows, 4 bytes a pixel (red, green, blue, alpha), not premultiplied.
struct RgbaPicture {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
  bool HasAlpha = false;  // the file itself says which parts are transparent
};

// 1 when this build reads the format.
int GifReadAvailable();
int JpegAvailable();

// "png", "gif", "jpeg", "bmp" or "" from the first bytes.
std::string SniffPicture(const std::vector<uint8_t>& bytes);
// 1 for the names of pictures that are converted on the way in (.png, .gif, .jpg, .jpeg).
int IsImportedPictureName(const std::string& path);

// Each answers 1, or 0 with a reason. Pictures beyond the limits an Image has are refused.
int ReadJpeg(const std::vector<uint8_t>& bytes, RgbaPicture* out, std::string* error);
// Every frame of a GIF as a viewer shows it: each drawn over what the one before left, after
// that one's disposal (none, background: cleared to transparent, previous: put back).
int ReadGifFrames(const std::vector<uint8_t>& bytes, std::vector<RgbaPicture>* frames, std::string* error);
// A PNG, GIF or JPEG file by its contents: one frame, or every frame of a GIF.
int ReadPictureFile(const std::string& path, std::vector<RgbaPicture>* frames, std::string* error);

// The colours a keyed blit leaves out of an actor: every channel 248 or more (the smooth keyed
// blit's near white, which includes pure white) or each channel within Tolerance of Key.
struct KeyRule {
  uint32_t Key[3] = {255, 255, 255};  // blue, green, red
  uint32_t Tolerance = 0;
};
int IsKeyColour(const KeyRule& rule, uint8_t red, uint8_t green, uint8_t blue);
// Moves one channel by the least amount that makes the colour drawn; 0 when no such move exists.
int NudgeOffKey(const KeyRule& rule, uint8_t* red, uint8_t* green, uint8_t* blue);

// An actor frame. A picture with transparency: pixels whose alpha is below thresholdPercent of
// full become pure white (the key), opaque key colours are nudged and counted in *nudged. A
// picture without: its colours as they are (its white surround is the key).
int FrameToBmp(const RgbaPicture& picture, const KeyRule& rule, int thresholdPercent, std::vector<uint8_t>* bmp,
               long* nudged, std::string* error);

// How a backdrop meets the display mode: as it is (the player stretches it), scaled to fill
// the mode, or scaled with its shape kept and centred between black bars.
enum class BackdropFit { Keep, Scale, Letterbox };
// Parses "keep", "scale" or "letterbox"; 1 on success.
int ParseBackdropFit(const std::string& text, BackdropFit* fit);
// Parses one of the display modes: 640x480, 800x600, 1024x768, 1152x882, 1280x1024, 1600x1200.
int ParseModeSize(const std::string& text, int* width, int* height);
// A backdrop BMP; transparent parts are composed over black.
int BackdropToBmp(const RgbaPicture& picture, BackdropFit fit, int modeWidth, int modeHeight, std::vector<uint8_t>* bmp,
                  std::string* error);

// DescribeBmp, and the checks the player makes of a picture's bytes: a colour table that is
// there, and no more than a few pixel bytes missing. 1, or 0 with a reason.
int CheckBmpFile(StoredBmp* bmp, std::string* error);
// An uncompressed BMP (1, 4, 8 or 24 bits, either row order) as an opaque picture, with the
// colours the player shows for it; refused with a reason as CheckBmpFile refuses.
int ReadBmpPicture(const std::vector<uint8_t>& bytes, RgbaPicture* out, std::string* error);

// A 24-bit BMP file image of top-down RGB rows (3 bytes a pixel, no padding).
std::vector<uint8_t> RgbToBmp(const uint8_t* rgb, int width, int height);
