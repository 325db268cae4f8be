// Reading a PNG back for the tests (with libpng): its size and the colour of each pixel.
#pragma once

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

Picture read_png(const std::string& bytes);

// The sixteen colours of the PC's VGA text mode, as every VGA card's palette sets them.
inline const Rgb kVga[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// The distinct colours of the 8x16 pixels of a cell (column and row from 0).
std::vector<Rgb> cell_colours(const Picture& picture, int column, int row);

}  // namespace vostrel::testing_util
