// Text pictures on the GPU, one per text control, redrawn only when the
// text, its style or its size on screen changes.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/gl/TextRaster.h"

namespace qv {

class Text;

class TextCache {
 public:
  explicit TextCache(TextRaster& raster) : raster_(raster) {}
  ~TextCache();

  struct Entry {
    GLuint texture = 0;
    int width = 0, height = 0;
    std::string key;
    uint64_t usedFrame = 0;
  };
  /// The picture of `text` drawn with `style`; null when there is nothing to draw.
  const Entry* get(const Text* owner, const std::string& text, const TextStyle& style);
  /// Frees pictures not used for a while; call once a frame.
  void endFrame();
  size_t size() const { return entries_.size(); }
  /// Pictures drawn anew since the start (benchmarks read it).
  uint64_t rasterCount() const { return rasterCount_; }

 private:
  TextRaster& raster_;
  std::unordered_map<const Text*, Entry> entries_;
  uint64_t frame_ = 0;
  uint64_t rasterCount_ = 0;
};

}  // namespace qv
