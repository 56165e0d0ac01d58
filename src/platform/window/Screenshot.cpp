/*
 * Copies the drawn frame into memory and converts images to and from PNG files. Images are tightly
 * packed RGB with the top row first, the layout that readFramebuffer(), writePng() and readPng()
 * share. A frame has to be read before the buffers are swapped, as the back buffer's content is
 * undefined afterwards.
 */
#include "platform/window/Screenshot.h"

#include <epoxy/gl.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace qv {

RgbImage readFramebuffer(int width, int height) {
  RgbImage img;
  img.width = width;
  img.height = height;
  std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 3);
  glFinish();
  // OpenGL pads rows to 4 bytes by default: a row of 5 pixels would take 16 bytes instead of 15
  // and overrun the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  img.rgb.resize(bottomUp.size());
  const size_t row = static_cast<size_t>(width) * 3;
  // OpenGL delivers the bottom row first, so the rows are turned over: with height 3, row 0 comes
  // from row 2.
  for (int y = 0; y < height; ++y) std::copy_n(&bottomUp[(height - 1 - y) * row], row, &img.rgb[y * row]);
  return img;
}

bool writePng(const std::string& path, const RgbImage& image, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so a failure in the calls below also
  // ends in this cleanup.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    if (error) *error = "cannot encode " + path;
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&image.rgb[static_cast<size_t>(y) * image.width * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the buffered bytes, so a full disk may show only here.
  bool ok = std::fclose(f) == 0;
  if (!ok && error) *error = "cannot finish " + path;
  return ok;
}

bool readPng(const std::string& path, RgbImage* image, std::string* error) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) {
    if (error) *error = "cannot read " + path + ": " + img.message;
    return false;
  }
  // The format must be set before the size is computed, as PNG_IMAGE_SIZE depends on it.
  img.format = PNG_FORMAT_RGB;
  image->width = static_cast<int>(img.width);
  image->height = static_cast<int>(img.height);
  image->rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, image->rgb.data(), 0, nullptr)) {
    if (error) *error = "cannot decode " + path + ": " + img.message;
    png_image_free(&img);
    return false;
  }
  return true;
}

std::string screenshotPath(const std::string& dir) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  namespace fs = std::filesystem;
  std::string base = (fs::path(dir) / (std::string("screenshot-") + stamp)).string();
  std::string p = base + ".png";
  // A directory that cannot be examined (too long a name, no permission)
  // yields the first name; writing it then fails with a message of its own.
  std::error_code ec;
  // A second shot within the same second gets "-2", the next "-3".
  for (int n = 2; n < 1000 && fs::exists(p, ec) && !ec; ++n) p = base + "-" + std::to_string(n) + ".png";
  return p;
}

}  // namespace qv
