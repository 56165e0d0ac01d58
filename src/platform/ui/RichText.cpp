#include "platform/ui/RichText.h"

#include <cstdlib>
#include <map>

namespace qv {

bool parseColorName(const std::string& name, Color* out) {
  static const std::map<std::string, Color> named = {
      {"red", {1, 0, 0, 1}},           {"green", {0, 0.5f, 0, 1}},      {"blue", {0, 0, 1, 1}},
      {"white", {1, 1, 1, 1}},         {"black", {0, 0, 0, 1}},         {"yellow", {1, 0.92f, 0.016f, 1}},
      {"orange", {1, 0.647f, 0, 1}},   {"cyan", {0, 1, 1, 1}},          {"magenta", {1, 0, 1, 1}},
      {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"lime", {0, 1, 0, 1}},
  };
  std::string n = name;
  if (n.size() >= 2 && (n.front() == '"' || n.front() == '\'') && n.back() == n.front())
    n = n.substr(1, n.size() - 2);
  auto it = named.find(n);
  if (it != named.end()) {
    *out = it->second;
    return true;
  }
  if (!n.empty() && n[0] == '#' && (n.size() == 7 || n.size() == 9)) {
    for (size_t i = 1; i < n.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(n[i]))) return false;
    auto ch = [&](size_t i) { return std::strtol(n.substr(i, 2).c_str(), nullptr, 16) / 255.0f; };
    *out = {ch(1), ch(3), ch(5), n.size() == 9 ? ch(7) : 1.0f};
    return true;
  }
  return false;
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
