/*
 * Keeps one texture for each owner pointer and rasters its text again only when a key built from
 * text and style changes. get() stamps the entry with the current frame; endFrame() advances that
 * count and frees entries left unstamped for more than 120 frames. A current GL context is needed,
 * in the destructor too.
 */
#include "platform/gl/TextCache.h"

#include <cmath>

#include "platform/gl/GLUtil.h"

namespace qv {

TextCache::~TextCache() {
  for (auto& [k, e] : entries_)
    if (e.texture) glDeleteTextures(1, &e.texture);
}

const TextCache::Entry* TextCache::get(const Text* owner, const std::string& text, const TextStyle& style) {
  if (text.empty() || !raster_.ready()) return nullptr;
  char buf[160];
  // Alpha stays out of the key because the raster ignores it, so fading a text costs no new
  // picture.
  std::snprintf(buf, sizeof buf, "|%d|%.3f,%.3f,%.3f|%d%d|%s|%d|%.2f",
                static_cast<int>(std::lround(style.pixelSize * 4)), style.color.r, style.color.g,
                style.color.b, style.bold, style.richText, style.alignment.c_str(),
                static_cast<int>(style.wrapWidth), style.sizeScale);
  std::string key = text + buf;
  Entry& e = entries_[owner];
  e.usedFrame = frame_;
  // An empty picture is remembered too, as texture 0, and not tried again.
  if (e.key == key) return e.texture ? &e : nullptr;
  e.key = key;
  if (e.texture) glDeleteTextures(1, &e.texture);
  e.texture = 0;
  TextImage img = raster_.render(text, style);
  ++rasterCount_;
  e.width = img.width;
  e.height = img.height;
  if (img.width > 0 && img.height > 0) e.texture = gl::makeTexture(img.width, img.height, img.rgba.data());
  return e.texture ? &e : nullptr;
}

void TextCache::endFrame() {
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.usedFrame > 120) {
      if (it->second.texture) glDeleteTextures(1, &it->second.texture);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace qv
