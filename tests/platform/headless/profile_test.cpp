// The headless back end's profile (an INI file) and the built-in picture every back end embeds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/headless/headless.h"
#include "platform/platform.h"

TEST(Profile, IniRoundTrip) {
  std::string path = testing::TempDir() + "/vev-profile-test.ini";
  // Starts without a file, so the first read has to fall back on the default "Y".
  std::remove(path.c_str());
  HeadlessSetProfilePath(path.c_str());
  char v[256];
  PlatformGetProfileString("EnableSound", "SoundsOn", "Y", v, sizeof v);
  EXPECT_STREQ(v, "Y");
  EXPECT_EQ(PlatformWriteProfileString("EnableSound", "SoundsOn", "N"), 1);
  PlatformGetProfileString("EnableSound", "SoundsOn", "Y", v, sizeof v);
  EXPECT_STREQ(v, "N");
  // A second section is written between two writes of the first, to show that replacing one key
  // leaves the other section intact.
  EXPECT_EQ(PlatformWriteProfileString("Other", "K", "1"), 1);
  EXPECT_EQ(PlatformWriteProfileString("EnableSound", "SoundsOn", "Y"), 1);
  PlatformGetProfileString("EnableSound", "SoundsOn", "N", v, sizeof v);
  EXPECT_STREQ(v, "Y");
  PlatformGetProfileString("Other", "K", "", v, sizeof v);
  EXPECT_STREQ(v, "1");
  HeadlessSetProfilePath(nullptr);
  std::remove(path.c_str());
}

TEST(BuiltinPicture, Is152By112SixteenColours) {
  size_t n = 0;
  const uint8_t* p = PlatformBuiltinPicture(&n);
  // Guards the reads below, which go up to byte 28 of the BMP headers.
  ASSERT_GT(n, 54u);
  EXPECT_EQ(p[0], 'B');
  EXPECT_EQ(p[1], 'M');
  // Joins four little-endian bytes. The top one is widened to unsigned first, since shifting it as
  // an int could run into the sign bit.
  auto i32 = [&](int o) { return int32_t(p[o] | p[o + 1] << 8 | p[o + 2] << 16 | uint32_t(p[o + 3]) << 24); };
  EXPECT_EQ(i32(18), 152);
  EXPECT_EQ(i32(22), 112);
  EXPECT_EQ(p[28], 4);
}
