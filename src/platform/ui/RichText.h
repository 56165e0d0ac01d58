// The rich-text tags texts carry: <size=N>...</size>, <color=NAME|#RRGGBB[AA]>
// ...</color>, <b>...</b>. Parsing gives runs of plain text with their style.
#pragma once

#include <string>
#include <vector>

#include "platform/math/Math.h"

namespace qv {

struct TextRun {
  std::string text;
  int size = 0;  ///< 0 = the text's own size
  bool hasColor = false;
  Color color;
  bool bold = false;
};

std::vector<TextRun> parseRichText(const std::string& text);
/// The text without its tags, as a reader sees it.
std::string stripRichText(const std::string& text);
/// A colour by name ("red", "green", "orange", ...) or #RRGGBB / #RRGGBBAA.
bool parseColorName(const std::string& name, Color* out);

}  // namespace qv
