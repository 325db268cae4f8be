/*
 * Draws small hand-made frames with screen_picture, reads the PNG back and checks its size and the
 * colours found in chosen cells. Frame::rows is indexed row first, while cell_colours takes the
 * column first.
 */
#include "viewer/picture.h"

#include <string>

#include "gtest/gtest.h"
#include "tests/support/png_picture.h"

namespace vostrel {
namespace {

using testing_util::cell_colours;
using testing_util::kVga;
using testing_util::read_png;
using testing_util::Rgb;

TEST(ScreenPicture, SixteenPixelsForEachRowUsedAndThePcColours) {
  Frame frame;
  frame.rows[0][0] = {0xDB, 0x1B};  // full block, light cyan on blue
  frame.rows[0][1] = {' ', 0x1B};
  // Attribute 0x9F is background 9 and foreground 15; a blank shows its background alone. This row
  // is also the last one used, so three rows are drawn, the untouched one between included.
  frame.rows[2][79] = {' ', 0x9F};   // a bright background
  frame.rows[2][78] = {0x1B, 0x0E};  // ESC is a glyph like any other
  std::string png;
  std::string err;
  ASSERT_TRUE(screen_picture(frame, &png, &err)) << err;
  const auto picture = read_png(png);
  ASSERT_TRUE(picture.ok);
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 3 * 16);
  // The full block covers its cell, so the blue behind it must not appear.
  EXPECT_EQ(cell_colours(picture, 0, 0), std::vector<Rgb>{kVga[11]});
  EXPECT_EQ(cell_colours(picture, 1, 0), std::vector<Rgb>{kVga[1]});
  EXPECT_EQ(cell_colours(picture, 79, 2), std::vector<Rgb>{kVga[9]});
  EXPECT_EQ(cell_colours(picture, 5, 1), std::vector<Rgb>{kVga[0]});
  // The arrow glyph of ESC: yellow pixels on black.
  const auto arrow = cell_colours(picture, 78, 2);
  EXPECT_EQ(arrow.size(), 2u);
  EXPECT_NE(std::find(arrow.begin(), arrow.end(), kVga[14]), arrow.end());
}

TEST(ScreenPicture, AnEmptyScreenIsOneBlackRow) {
  std::string png;
  std::string err;
  ASSERT_TRUE(screen_picture(Frame{}, &png, &err)) << err;
  const auto picture = read_png(png);
  ASSERT_TRUE(picture.ok);
  EXPECT_EQ(picture.height, 16);
  EXPECT_EQ(cell_colours(picture, 40, 0), std::vector<Rgb>{kVga[0]});
}

}  // namespace
}  // namespace vostrel
