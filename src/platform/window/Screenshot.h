// Screenshots: the current framebuffer as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  ///< row 0 at the top
};

/// Reads the framebuffer being drawn (needs a current GL context).
RgbImage readFramebuffer(int width, int height);
/// Writes an 8-bit RGB PNG; false with a reason when the file cannot be written.
bool writePng(const std::string& path, const RgbImage& image, std::string* error);
/// Reads an 8-bit PNG (RGB or RGBA; alpha dropped); false with a reason on failure.
bool readPng(const std::string& path, RgbImage* image, std::string* error);
/// "<dir>/screenshot-YYYYMMDD-HHMMSS[-N].png", a name not yet taken.
std::string screenshotPath(const std::string& dir);

}  // namespace qv
