// Texts as pictures: rich text (size, colour and bold tags) laid out in
// lines that wrap at a width, drawn with DejaVu through SDL_ttf into a
// straight-alpha RGBA image. Needs no window and no GPU.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/math/Math.h"

typedef struct _TTF_Font TTF_Font;

namespace qv {

struct TextImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  ///< row 0 at the top
};

struct TextStyle {
  float pixelSize = 24;  ///< the text's own size, in pixels
  Color color = Color::black();
  bool bold = false;
  bool richText = true;
  std::string alignment = "center";  ///< of the lines within the image: "left", "center", "right"
  float wrapWidth = 0;               ///< pixels; 0 = never wrap
  float sizeScale = 1;               ///< pixels per font unit for <size=N> tags
};

class TextRaster {
 public:
  TextRaster();
  ~TextRaster();
  TextRaster(const TextRaster&) = delete;
  TextRaster& operator=(const TextRaster&) = delete;

  /// Finds the fonts; false (and a reason) when no DejaVu font is installed.
  bool init(std::string* error);
  bool ready() const { return !regularPath_.empty(); }
  TextImage render(const std::string& text, const TextStyle& style);

  /// Where the fonts are looked for, in order (QUORVEL_FONT_DIR first when set).
  static std::vector<std::string> fontDirectories();

 private:
  TTF_Font* font(int pixelSize, bool bold);
  std::string regularPath_, boldPath_;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
  bool ttfStarted_ = false;
};

}  // namespace qv
