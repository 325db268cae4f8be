/*
 * Decodes a PNG held in memory into packed RGB through libpng's simplified API, and lists the
 * distinct colours in one text cell.
 */
#include "tests/support/png_picture.h"

#include <png.h>

namespace vostrel::testing_util {

Picture read_png(const std::string& bytes) {
  Picture picture;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return picture;
  // Set before PNG_IMAGE_SIZE, which derives the buffer size from it: three bytes a pixel, as
  // Picture::at() expects.
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  picture.ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return picture;
}

std::vector<Rgb> cell_colours(const Picture& picture, int column, int row) {
  std::vector<Rgb> colours;
  // Column 2, row 1 covers x 16 to 23 and y 16 to 31; the cell must lie inside the picture.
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
