// Rectangles in pixels or world units, and the fixed world of every movie.
#pragma once
#include <cstdint>

// Right and bottom are exclusive: width = right - left, height = bottom - top.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const Rect& o) const { return !(*this == o); }
};

inline Rect MakeRect(int32_t l, int32_t t, int32_t r, int32_t b) {
  Rect x;
  x.left = l;
  x.top = t;
  x.right = r;
  x.bottom = b;
  return x;
}

// The logical stage every movie is laid out in.
constexpr Rect WorldRect{0, 0, 8000, 6000};

// The factors are the movie format's own, not the exact values of pi/180 and 180/pi.
constexpr double DegreesToRadians = 0.0174532925;
constexpr double RadiansToDegrees = 57.29577957855229;
