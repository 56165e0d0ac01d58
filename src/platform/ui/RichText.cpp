/*
 * Turns tagged text into runs of plain text, each with the style in force where it stood.
 * parseRichText scans once, holding the open tags on a stack, and stripRichText joins the same
 * runs, so both agree on what counts as a tag.
 */
#include "platform/ui/RichText.h"

#include <cstdlib>
#include <map>

#include "platform/core/ValueJson.h"

namespace qv {

bool parseColorName(const std::string& name, Color* out) {
  // Content and scripts read colour names the same way (one grammar).
  std::string n = name;
  // The size check keeps a lone quote from counting as its own pair.
  if (n.size() >= 2 && (n.front() == '"' || n.front() == '\'') && n.back() == n.front())
    n = n.substr(1, n.size() - 2);
  return colorFromText(n, out);
}

std::vector<TextRun> parseRichText(const std::string& text) {
  struct Style {
    int size = 0;
    bool hasColor = false;
    Color color;
    bool bold = false;
    const char* tag = "";  // a literal: the tag this style opened
  };
  std::vector<Style> stack{Style{}};
  std::vector<TextRun> runs;
  std::string cur;
  auto flush = [&] {
    if (cur.empty()) return;
    const Style& s = stack.back();
    runs.push_back({cur, s.size, s.hasColor, s.color, s.bold});
    cur.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      size_t close = text.find('>', i);
      if (close != std::string::npos) {
        std::string tag = text.substr(i + 1, close - i - 1);
        bool handled = false;
        if (!tag.empty() && tag[0] == '/') {
          std::string name = tag.substr(1);
          // The bottom entry is the default style and is never popped. A closing tag must match
          // the innermost open one, otherwise it stays as text.
          if (stack.size() > 1 && name == stack.back().tag) {
            flush();
            stack.pop_back();
            handled = true;
          }
        } else {
          Style s = stack.back();
          if (tag.rfind("size=", 0) == 0) {
            s.size = std::atoi(tag.c_str() + 5);
            s.tag = "size";
            // atoi gives 0 when no number follows, so such a tag stays as text.
            handled = s.size > 0;
          } else if (tag.rfind("color=", 0) == 0) {
            handled = parseColorName(tag.substr(6), &s.color);
            s.hasColor = true;
            s.tag = "color";
          } else if (tag == "b") {
            s.bold = true;
            s.tag = "b";
            handled = true;
          }
          if (handled) {
            // Flush before the push, so the text read so far keeps the outer style.
            flush();
            stack.push_back(s);
          }
        }
        if (handled) {
          i = close + 1;
          continue;
        }
      }
    }
    // An unrecognised tag also lands here: its '<' is kept and the scan goes on with the next
    // character.
    cur.push_back(text[i]);
    ++i;
  }
  flush();
  return runs;
}

std::string stripRichText(const std::string& text) {
  std::string out;
  for (const TextRun& r : parseRichText(text)) out += r.text;
  return out;
}

}  // namespace qv
