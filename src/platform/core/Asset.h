// Shared authored resources: materials, audio clips, pictures, mixers.
//
// Assets are loaded from the content folder at start and shared by name;
// a field holding an asset refers to the one shared instance, so changing a
// material's colour shows on every renderer that uses it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/Math.h"

namespace qv {

class Asset {
 public:
  virtual ~Asset() = default;
  virtual const char* assetKind() const = 0;
  std::string name;
};

class Material : public Asset {
 public:
  static constexpr const char* kKind = "material";
  const char* assetKind() const override { return kKind; }

  Color color;
  std::map<std::string, float> floats;  ///< named float properties, e.g. "_Intensity"

  float getFloat(const std::string& key) const {
    auto it = floats.find(key);
    return it == floats.end() ? 0.0f : it->second;
  }
  void setFloat(const std::string& key, float v) { floats[key] = v; }
};

/// A sound. Clips are synthesised from a recipe; `length` is in seconds.
class AudioClip : public Asset {
 public:
  static constexpr const char* kKind = "clip";
  const char* assetKind() const override { return kKind; }

  std::string recipe;  ///< which synthesiser makes the samples ("engine", "hit", ...)
  float length = 1.0f;
  float baseFrequency = 0.0f;  ///< recipe parameter in Hz; 0 = the recipe's own
};

/// A UI picture. The shape gives its alpha, which the alpha hit-test reads.
class Sprite : public Asset {
 public:
  static constexpr const char* kKind = "sprite";
  const char* assetKind() const override { return kKind; }

  enum class Shape { Rect, RoundedRect, Circle, Icon };
  Shape shape = Shape::Rect;
  Color tint = Color::white();
  std::string icon;  ///< glyph drawn on Icon sprites
  /// Alpha at a point of the picture, u and v in [0, 1] from the bottom left.
  float alphaAt(float u, float v) const;
};

class AudioMixer;

/// An output group of a mixer; sources routed to it take its volume.
class AudioMixerGroup : public Asset {
 public:
  static constexpr const char* kKind = "mixergroup";
  const char* assetKind() const override { return kKind; }

  AudioMixer* mixer = nullptr;
  std::string volumeParameter;  ///< exposed parameter holding this group's gain in dB
};

class AudioMixer : public Asset {
 public:
  static constexpr const char* kKind = "mixer";
  const char* assetKind() const override { return kKind; }

  std::map<std::string, float> parameters;  ///< exposed float parameters (dB)
  bool setFloat(const std::string& parameter, float v) {
    auto it = parameters.find(parameter);
    if (it == parameters.end()) return false;
    it->second = v;
    return true;
  }
  bool getFloat(const std::string& parameter, float& out) const {
    auto it = parameters.find(parameter);
    if (it == parameters.end()) return false;
    out = it->second;
    return true;
  }
};

}  // namespace qv
