/*
 * Turns a string into an image in three passes: runs are split into measured pieces, pieces are
 * gathered into lines, and lines are drawn from the top down. init() has to succeed first, since
 * render() returns an empty image while no regular font path is set. Fonts are opened on first use
 * and stay open, keyed by size and weight, until the destructor. Measuring and drawing use the
 * same font handle for a piece, so the widths that placed it are those it is drawn with.
 */
#include "platform/gl/TextRaster.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/RichText.h"

namespace qv {

namespace fs = std::filesystem;

TextRaster::TextRaster() = default;

// Fonts are closed before the library shuts down, and it is shut down only if this object started
// it, so another user of SDL_ttf keeps its session.
TextRaster::~TextRaster() {
  for (auto& [k, f] : fonts_)
    if (f) TTF_CloseFont(f);
  if (ttfStarted_) TTF_Quit();
}

std::vector<std::string> TextRaster::fontDirectories() {
  std::vector<std::string> dirs;
  if (const char* d = std::getenv("QUORVEL_FONT_DIR"); d && *d) dirs.push_back(d);
  dirs.insert(dirs.end(), {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                           "/usr/share/fonts/TTF", "/usr/local/share/fonts", "/usr/share/fonts/truetype"});
  return dirs;
}

// The first directory holding the regular face wins, and the bold face is looked for only beside
// it. A missing bold file is no failure: font() then thickens the regular face. When the library
// won't start, the path is cleared again so that ready() stays false.
bool TextRaster::init(std::string* error) {
  for (const std::string& d : fontDirectories()) {
    fs::path r = fs::path(d) / "DejaVuSans.ttf";
    if (fs::exists(r)) {
      regularPath_ = r.string();
      fs::path b = fs::path(d) / "DejaVuSans-Bold.ttf";
      boldPath_ = fs::exists(b) ? b.string() : "";
      break;
    }
  }
  if (regularPath_.empty()) {
    if (error) *error = "no DejaVuSans.ttf found (install fonts-dejavu-core)";
    return false;
  }
  if (!TTF_WasInit()) {
    if (TTF_Init() != 0) {
      if (error) *error = std::string("SDL_ttf: ") + TTF_GetError();
      regularPath_.clear();
      return false;
    }
    ttfStarted_ = true;
  }
  return true;
}

// Null is cached as well, so a size that failed to open isn't tried again on every call. The size
// is clamped before the key is made, so that 600 and 512 share one font.
TTF_Font* TextRaster::font(int pixelSize, bool bold) {
  pixelSize = std::clamp(pixelSize, 4, 512);
  auto key = std::make_pair(pixelSize, bold);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  bool ownBold = bold && !boldPath_.empty();
  TTF_Font* f = TTF_OpenFont((ownBold ? boldPath_ : regularPath_).c_str(), pixelSize);
  if (f && bold && !ownBold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
  fonts_[key] = f;
  return f;
}

namespace {

struct Piece {
  std::string text;
  TTF_Font* font = nullptr;
  Color color;
  int width = 0;
  bool space = false;    ///< a run of blanks between words
  bool newline = false;  ///< a forced line break
};

struct Line {
  std::vector<Piece> pieces;
  int width = 0, ascent = 0, descent = 0, skip = 0;
};

/// Over-composites a white glyph surface tinted with `c` into the image.
void blend(TextImage& img, SDL_Surface* s, int ox, int oy, Color c) {
  // A known 32-bit layout puts alpha in the top byte, which is all that is read: the colour comes
  // from `c`.
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!conv) return;
  SDL_LockSurface(conv);
  for (int y = 0; y < conv->h; ++y) {
    int dy = oy + y;
    if (dy < 0 || dy >= img.height) continue;
    const uint32_t* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(conv->pixels) + y * conv->pitch);
    for (int x = 0; x < conv->w; ++x) {
      int dx = ox + x;
      if (dx < 0 || dx >= img.width) continue;
      float a = ((row[x] >> 24) & 0xFF) / 255.0f * c.a;
      if (a <= 0) continue;
      uint8_t* d = &img.rgba[(static_cast<size_t>(dy) * img.width + dx) * 4];
      float da = d[3] / 255.0f;
      // The image holds straight alpha, so the colour is divided by the resulting alpha. Half
      // coverage over an empty pixel gives a = 0.5 and oa = 0.5: the colour comes out at full
      // strength and alpha is stored as 128.
      float oa = a + da * (1 - a);
      auto mix = [&](float src, uint8_t dst) {
        float v = (src * a + dst / 255.0f * da * (1 - a)) / std::max(oa, 1e-6f);
        return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
      };
      d[0] = mix(c.r, d[0]);
      d[1] = mix(c.g, d[1]);
      d[2] = mix(c.b, d[2]);
      d[3] = static_cast<uint8_t>(std::clamp(oa, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  }
  SDL_UnlockSurface(conv);
  SDL_FreeSurface(conv);
}

}  // namespace

TextImage TextRaster::render(const std::string& text, const TextStyle& style) {
  TextImage img;
  if (!ready() || text.empty()) return img;

  std::vector<TextRun> runs;
  if (style.richText) {
    runs = parseRichText(text);
  } else {
    runs.push_back({text, 0, false, {}, false});
  }

  // Runs into words, blanks and line breaks, each measured in its own font.
  std::vector<Piece> pieces;
  for (const TextRun& r : runs) {
    float px = r.size > 0 ? r.size * style.sizeScale : style.pixelSize;
    TTF_Font* f = font(static_cast<int>(std::lround(px)), style.bold || r.bold);
    if (!f) continue;
    // The style's alpha is replaced by 1, leaving fades to whoever draws the picture; a colour
    // from a tag keeps its own alpha.
    Color c = r.hasColor ? r.color : Color{style.color.r, style.color.g, style.color.b, 1};
    size_t i = 0;
    while (i < r.text.size()) {
      Piece p;
      p.font = f;
      p.color = c;
      char ch = r.text[i];
      if (ch == '\n') {
        p.newline = true;
        ++i;
      } else {
        // Cuts fall only beside blanks and line breaks, which are single bytes in UTF-8, so no
        // character is split.
        bool blank = ch == ' ' || ch == '\t';
        size_t j = i;
        while (j < r.text.size() && r.text[j] != '\n' && ((r.text[j] == ' ' || r.text[j] == '\t') == blank))
          ++j;
        p.text = r.text.substr(i, j - i);
        p.space = blank;
        int w = 0, h = 0;
        TTF_SizeUTF8(f, p.text.c_str(), &w, &h);
        p.width = w;
        i = j;
      }
      pieces.push_back(std::move(p));
    }
  }

  // Greedy line filling; blanks at a wrap point are dropped.
  std::vector<Line> lines(1);
  for (Piece& p : pieces) {
    if (p.newline) {
      lines.emplace_back();
      continue;
    }
    Line& cur = lines.back();
    // With a wrap width of 100, a word of 60, a blank of 10 and a word of 50 would make 120: the
    // blank goes, the line shrinks back to 60, and the second word starts a new one. A word wider
    // than the limit still gets a line to itself, because an empty line never wraps.
    if (style.wrapWidth > 0 && !p.space && !cur.pieces.empty() && cur.width + p.width > style.wrapWidth) {
      while (!lines.back().pieces.empty() && lines.back().pieces.back().space) {
        lines.back().width -= lines.back().pieces.back().width;
        lines.back().pieces.pop_back();
      }
      lines.emplace_back();
    }
    // Leading blanks survive on the first line only; after a forced break they are dropped as
    // well.
    if (p.space && lines.back().pieces.empty() && lines.size() > 1) continue;
    lines.back().width += p.width;
    lines.back().pieces.push_back(p);
  }
  // Gives lines without pieces their height, so that two breaks in a row leave a visible gap.
  TTF_Font* base = font(static_cast<int>(std::lround(style.pixelSize)), style.bold);
  int width = 0, height = 0;
  for (Line& l : lines) {
    for (const Piece& p : l.pieces) {
      l.ascent = std::max(l.ascent, TTF_FontAscent(p.font));
      // SDL_ttf reports the descent as a negative number.
      l.descent = std::max(l.descent, -TTF_FontDescent(p.font));
      l.skip = std::max(l.skip, TTF_FontLineSkip(p.font));
    }
    if (l.pieces.empty() && base) {
      l.ascent = TTF_FontAscent(base);
      l.descent = -TTF_FontDescent(base);
      l.skip = TTF_FontLineSkip(base);
    }
    l.skip = std::max(l.skip, l.ascent + l.descent);
    width = std::max(width, l.width);
    height += l.skip;
  }
  // A text of nothing but line breaks has height but no width, and yields an empty image.
  if (width <= 0 || height <= 0) return img;
  img.width = width;
  img.height = height;
  img.rgba.assign(static_cast<size_t>(width) * height * 4, 0);

  int top = 0;
  for (const Line& l : lines) {
    int x = 0;
    if (style.alignment == "center")
      x = (width - l.width) / 2;
    else if (style.alignment == "right")
      x = width - l.width;
    for (const Piece& p : l.pieces) {
      if (!p.space && !p.text.empty()) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(p.font, p.text.c_str(), SDL_Color{255, 255, 255, 255});
        if (s) {
          // Lowers smaller fonts by the difference in ascent, so mixed sizes share one baseline.
          blend(img, s, x, top + l.ascent - TTF_FontAscent(p.font), p.color);
          SDL_FreeSurface(s);
        }
      }
      x += p.width;
    }
    top += l.skip;
  }
  return img;
}

}  // namespace qv
