// Reading a PNG back for the tests, with libpng: its size and the colour of each pixel.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vostrel::testing_util {

using Rgb = std::array<int, 3>;

struct Picture {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, row after row
  Rgb at(int x, int y) const {
    const size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

inline Picture read_png(const std::string& bytes) {
  Picture picture;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  picture.ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return picture;
}

// The sixteen colours of the PC's VGA text mode, as every VGA card's palette sets them.
inline const Rgb kVga[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// The distinct colours of the 8x16 pixels of a cell (column and row from 0).
inline std::vector<Rgb> cell_colours(const Picture& picture, int column, int row) {
  std::vector<Rgb> colours;
  for (int y = row * 16; y < row * 16 + 16; ++y) {
    for (int x = column * 8; x < column * 8 + 8; ++x) {
      const Rgb c = picture.at(x, y);
      bool known = false;
      for (const Rgb& k : colours) known = known || k == c;
      if (!known) colours.push_back(c);
    }
  }
  return colours;
}

}  // namespace vostrel::testing_util
