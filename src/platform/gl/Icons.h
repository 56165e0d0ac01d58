// The glyphs drawn on icon sprites ("wheel", "gas", "brake", "left",
// "right", "pause", "camera", "speed", "controls", "hand"), rasterised in
// code as alpha masks with anti-aliased edges. Unknown names give nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// A size x size coverage mask, row 0 at the top; empty for an unknown icon.
std::vector<uint8_t> rasterIcon(const std::string& name, int size);

}  // namespace qv
