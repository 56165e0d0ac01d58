/*
 * Turns script lines into actions on a Runtime and answers with JSON lines on an output stream.
 * The run loop reads and trims a line and hands it to execute, which picks a branch by the first
 * word; errors travel up as exceptions and end the run at the first one. Reading and writing game
 * state share one path: an expression is parsed into a head and steps, walked to a value, and
 * script JSON is converted to the target's declared type before it is stored. Game time moves only
 * through advanceFrames, whose step comes from the current frame rate.
 */
#include "platform/driver/Driver.h"

#include <cmath>
#include <ctime>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/audio/Audio.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/ValueJson.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Analytics.h"
#include "platform/services/Device.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"
#include "platform/ui/UI.h"

namespace qv {

using nlohmann::json;

namespace {

/// The longest step `clock +HOURS` takes, in hours (a century).
constexpr double kClockStepLimit_h = 876000;

// Strips blanks, tabs and line ends from both sides. Taking '\r' too lets scripts with CRLF line
// ends work, since the line reader stops only at '\n'. A text of nothing but blanks gives "", and
// past that test the second search must find a character.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

/// Splits off the first word.
std::pair<std::string, std::string> word(const std::string& s) {
  // The remainder comes back trimmed as well, so callers can peel words off one after another:
  // "pref set k int 5" gives "pref" and "set k int 5", then "set" and "k int 5". With a single
  // word the second part is empty, which callers use to detect a missing argument.
  std::string t = trim(s);
  size_t sp = t.find_first_of(" \t");
  if (sp == std::string::npos) return {t, ""};
  return {t.substr(0, sp), trim(t.substr(sp + 1))};
}

// These four characters end a name in an expression, so a name holding one of them cannot be
// written there. parseExpr and assign must agree on this set, because assign looks for the last
// step with it.
bool isDelimiter(char c) {
  return c == '.' || c == '/' || c == '#' || c == ':';
}

struct Step {
  char kind;  // '.', '/', '#', ':'
  std::string text;
};

// A parsed expression. "Car.wheels/2:name" becomes head Instance, first "Car", second "wheels",
// and the steps {'/', "2"} and {':', "name"}. For an Object head, second stays empty and the steps
// start right after the object's name.
struct Expr {
  enum class Head { Object, Instance, ClassWide } head;
  std::string first;   // object name or class name
  std::string second;  // field of the head (Instance, ClassWide)
  std::vector<Step> steps;
};

// Reads from left to right with one index: the head first, then pairs of delimiter and name until
// the text ends. Only the syntax is checked here; whether classes, fields and objects exist is
// found out by evaluate and assign.
Expr parseExpr(const std::string& src) {
  std::string s = trim(src);
  if (s.empty()) throw DriverError("empty expression");
  Expr e{};
  size_t i = 0;
  // Takes characters up to the next delimiter or the end and leaves the index there. Blanks are
  // kept as part of the name, so "get @Main Menu:text" looks for an object called "Main Menu". An
  // empty result means two delimiters met or the text ended, and each caller refuses it.
  auto readName = [&]() {
    size_t st = i;
    while (i < s.size() && !isDelimiter(s[i])) ++i;
    return s.substr(st, i - st);
  };
  if (s[0] == '@') {
    i = 1;
    e.head = Expr::Head::Object;
    e.first = readName();
    if (e.first.empty()) throw DriverError("expected an object name after @ in '" + s + "'");
  } else {
    e.first = readName();
    // A class name needs "::" or "." after it. The double colon is consumed as a pair here, so a
    // single ':' in this place is refused and never mistaken for an object property.
    if (i + 1 < s.size() && s[i] == ':' && s[i + 1] == ':') {
      i += 2;
      e.head = Expr::Head::ClassWide;
    } else if (i < s.size() && s[i] == '.') {
      ++i;
      e.head = Expr::Head::Instance;
    } else {
      throw DriverError("expected CLASS.FIELD, CLASS::FIELD or @NAME, got '" + s + "'");
    }
    e.second = readName();
    if (e.second.empty()) throw DriverError("expected a field name in '" + s + "'");
  }
  while (i < s.size()) {
    char k = s[i++];
    std::string t = readName();
    if (t.empty()) throw DriverError(std::string("expected a name after '") + k + "' in '" + s + "'");
    // A property gives a plain value with nothing to step into, so more text after it is an error.
    // evaluate relies on this when it returns as soon as it meets a ':' step.
    if (k == ':' && i < s.size()) throw DriverError("':" + t + "' must be the last step of '" + s + "'");
    e.steps.push_back({k, t});
  }
  return e;
}

// Accepts an object or a component, the latter standing for the object it sits on, so
// "@Play#Button:name" works like "@Play:name". Other kinds of value and empty references give
// null, which callers must test.
GameObject* objectOf(const Value& v) {
  if (v.is<Ref<GameObject>>()) return v.as<Ref<GameObject>>().get();
  if (v.is<Ref<Component>>()) {
    Component* c = v.as<Ref<Component>>().get();
    return c ? c->gameObject() : nullptr;
  }
  return nullptr;
}

Component* componentOf(const Value& v) {
  if (v.is<Ref<Component>>()) return v.as<Ref<Component>>().get();
  return nullptr;
}

// The returned reference is never to a missing type: an unknown name throws, so callers need no
// check of their own.
const TypeInfo& requireType(const std::string& name) {
  const TypeInfo* t = TypeRegistry::instance().find(name);
  if (!t) throw DriverError("unknown class '" + name + "'");
  return *t;
}

/// How a script names what a value refers to: "@NAME" for the first active
/// object so named, templates by path and assets by name in the loaded content.
class ScriptNames : public ValueNames {
 public:
  explicit ScriptNames(Runtime& rt) : rt_(rt) {}

  Value object(const json& j, const TypeDesc& type) override {
    // The order of the tests matters: the JSON must be known to be a string before it is read as
    // one, and known not to be empty before its first character is looked at.
    if (!j.is_string() || j.get<std::string>().empty() || j.get<std::string>()[0] != '@')
      throw ValueError(
          "", "expected @NAME of an active object for a " + type.describe() + ", got " + showJson(j));
    std::string name = j.get<std::string>().substr(1);
    GameObject* o = rt_.find(name);
    if (!o) throw ValueError("", "no active object named '" + name + "'");
    return Value(Ref<GameObject>(o));
  }

  Value templatePath(const std::string& path) override {
    // The active library is asked for on each lookup and not kept, so names resolve in the content
    // that is loaded at that moment. With no library active the result is the same "no template"
    // error as for an unknown path.
    const ContentLibrary* lib = ContentLibrary::active();
    TemplateRef t = lib ? lib->findTemplate(path) : TemplateRef{};
    if (!t) throw ValueError("", "no template \"" + path + "\" in the loaded content");
    return Value(t);
  }

  Value asset(const char* kind, const std::string& name) override {
    const ContentLibrary* lib = ContentLibrary::active();
    auto a = lib ? lib->findAsset(kind, name) : nullptr;
    if (!a) throw ValueError("", std::string("no ") + kind + " named \"" + name + "\" in the loaded content");
    return Value(a);
  }

 private:
  Runtime& rt_;
};

/// A script's JSON read with the value grammar content uses (ValueJson.h).
Value fromJson(const json& j, const TypeDesc& type, Runtime& rt) {
  ScriptNames names(rt);
  try {
    return fromJson(j, type, names);
  } catch (const ValueError& e) {
    throw DriverError("value " + showJson(j) + " does not fit a " + type.describe() + ": " + e.what());
  }
}

/// Writes a field as a script's `set` does: the value read by the grammar,
/// then the field's range checked.
void assignField(const FieldInfo& f, Component* c, const json& j, Runtime& rt, const std::string& owner) {
  Value v = fromJson(j, f.type, rt);
  try {
    f.assign(f.isStatic ? nullptr : c, v);
  } catch (const ReflectionError& e) {
    throw DriverError(owner + "." + f.name + ": " + e.what());
  }
}

/// One field of `describe`: its type, and its unit and range when it has them.
json describeField(const FieldInfo& f, const TypeInfo& described, const TypeInfo& declaring) {
  json d = {{"name", f.name}, {"type", f.type.describe()}};
  if (!f.unit.empty()) d["unit"] = f.unit;
  // The key tells whether the bound itself is allowed: an inclusive minimum of 0 is written as
  // "min": 0, an exclusive one as "above": 0.
  if (f.min) d[f.minExclusive ? "above" : "min"] = *f.min;
  if (f.max) d["max"] = *f.max;
  if (f.type.kind == Kind::Choice && f.type.choices) d["choices"] = *f.type.choices;
  if (f.required) d["required"] = true;
  if (!f.set && !f.writeAsset) d["readOnly"] = true;
  // Types are compared by address. An inherited field names the class that declares it; a field of
  // the described class itself carries no "of".
  if (&declaring != &described) d["of"] = declaring.name;
  return d;
}

/// Everything a script can reach of a class: fields, class-wide values (with
/// what they hold now), operations with their argument types.
json describeClass(const TypeInfo& t) {
  json fields = json::array(), classValues = json::array(), operations = json::array();
  // Climbs from the class to its bases, so its own members are listed before inherited ones.
  for (const TypeInfo* k = &t; k; k = k->base) {
    for (const FieldInfo& f : k->fields) {
      json d = describeField(f, t, *k);
      if (f.isStatic) {
        // A static field has no instance to read from, hence the null. The value is read at the
        // time of the command, so repeating it after a change shows the new one.
        d["value"] = toJson(f.get(nullptr));
        classValues.push_back(std::move(d));
      } else {
        fields.push_back(std::move(d));
      }
    }
    for (const MethodInfo& m : k->methods) {
      json args = json::array();
      for (const TypeDesc& p : m.params) args.push_back(p.describe());
      json d = {{"name", m.name}, {"args", args}};
      if (m.result.kind != Kind::Void) d["result"] = m.result.describe();
      if (m.isStatic) d["classWide"] = true;
      if (k != &t) d["of"] = k->name;
      operations.push_back(std::move(d));
    }
  }
  json out = {{"describe", t.name}};
  if (t.base) out["base"] = t.base->name;
  out["component"] = static_cast<bool>(t.factory);
  if (t.assetKind) {
    // An asset kind: what content names it by and where its entries live.
    out["asset"] = t.assetKind;
    if (!t.assetFile.empty()) out["file"] = "assets/" + t.assetFile;
    json nested = json::array();
    for (const TypeInfo::Nested& n : t.nested)
      nested.push_back(
          {{"key", n.key}, {"kind", n.kind}, {"value", n.valueField}, {"parent", n.parentField}});
    // The key is left out when the list is empty, so its presence alone tells a reader that such
    // an asset has nested entries.
    if (!nested.empty()) out["makes"] = std::move(nested);
  }
  out["fields"] = std::move(fields);
  out["classValues"] = std::move(classValues);
  out["operations"] = std::move(operations);
  return out;
}

// Tries JSON first and falls back to plain text: 12 is a number, [1,2,3] a list, "12" in quotes a
// text, and Hello a text without quotes. Broken JSON such as [1,2 also becomes a text, so the
// mistake shows up only later, when that text does not fit the type wanted.
json parseValueText(const std::string& text) {
  std::string t = trim(text);
  if (t.empty()) throw DriverError("missing value");
  try {
    return json::parse(t);
  } catch (const json::parse_error&) {
    // A bare word is a text.
    return json(t);
  }
}

Value objectProperty(GameObject* o, const std::string& prop) {
  // This reads the state in the hierarchy, while "activeSelf" reads the object's own flag. Setting
  // either name goes through the same setActive call, so after setting "active" the two readings
  // can still differ.
  if (prop == "active") return Value(o->activeInHierarchy());
  if (prop == "activeSelf") return Value(o->activeSelf());
  if (prop == "name") return Value(o->name);
  if (prop == "tag") return Value(o->tag);
  if (prop == "position") return Value(o->position());
  if (prop == "localPosition") return Value(o->localPosition());
  if (prop == "rotation") return Value(o->rotation());
  if (prop == "localScale") return Value(o->localScale());
  if (prop == "childCount") return Value(o->childCount());
  if (prop == "text") {
    if (auto* t = o->getComponent<Text>()) return Value(t->text);
    throw DriverError("object '" + o->name + "' has no Text");
  }
  if (prop == "interactable") {
    // The first component found decides, in the order Button, Toggle, Slider. Setting this
    // property is narrower and accepts a Button only.
    if (auto* b = o->getComponent<Button>()) return Value(b->interactable);
    if (auto* t = o->getComponent<Toggle>()) return Value(t->interactable);
    if (auto* s = o->getComponent<Slider>()) return Value(s->interactable);
    throw DriverError("object '" + o->name + "' has no Button");
  }
  if (prop == "color") {
    // A button answers with its current tint, ahead of its Image. Setting "color" writes the Image
    // or Text instead, so on a button the value read back need not be the one just set.
    if (auto* b = o->getComponent<Button>()) return Value(b->currentTint());
    if (auto* i = o->getComponent<Image>()) return Value(i->color);
    if (auto* t = o->getComponent<Text>()) return Value(t->color);
    throw DriverError("object '" + o->name + "' has no colour");
  }
  throw DriverError("unknown property ':" + prop + "'");
}

void setObjectProperty(GameObject* o, const std::string& prop, const json& j, Runtime& rt) {
  // Wrapped in a lambda so that the JSON is read as a vector only in the branches that want one.
  // Converting it up front would refuse every setting of a flag, a text or a colour.
  auto vec = [&] { return fromJson(j, TypeDesc{Kind::Vec3}, rt).as<Vec3>(); };
  if (prop == "active" || prop == "activeSelf") {
    o->setActive(fromJson(j, TypeDesc{Kind::Bool}, rt).toBool());
  } else if (prop == "name") {
    o->name = fromJson(j, TypeDesc{Kind::String}, rt).toString();
  } else if (prop == "tag") {
    o->tag = fromJson(j, TypeDesc{Kind::String}, rt).toString();
  } else if (prop == "position") {
    o->setPosition(vec());
  } else if (prop == "localPosition") {
    o->setLocalPosition(vec());
  } else if (prop == "rotation") {
    Vec3 e = vec();
    // Setting takes three Euler angles, whereas reading "rotation" returns what the object's
    // rotation() gives, so the two forms are not interchangeable in a script.
    o->setRotation(Quat::euler(e));
  } else if (prop == "localScale") {
    o->setLocalScale(vec());
  } else if (prop == "text") {
    auto* t = o->getComponent<Text>();
    if (!t) throw DriverError("object '" + o->name + "' has no Text");
    t->text = fromJson(j, TypeDesc{Kind::String}, rt).toString();
  } else if (prop == "interactable") {
    auto* b = o->getComponent<Button>();
    if (!b) throw DriverError("object '" + o->name + "' has no Button");
    b->interactable = fromJson(j, TypeDesc{Kind::Bool}, rt).toBool();
  } else if (prop == "color") {
    Color c = fromJson(j, TypeDesc{Kind::Color}, rt).as<Color>();
    if (auto* i = o->getComponent<Image>())
      i->color = c;
    else if (auto* t = o->getComponent<Text>())
      t->color = c;
    else
      throw DriverError("object '" + o->name + "' has no colour");
  } else {
    throw DriverError("property ':" + prop + "' cannot be set");
  }
}

/// One step applied to a value (not the final ':' step).
Value applyStep(const Value& cur, const Step& st) {
  switch (st.kind) {
    case '.': {
      Component* c = componentOf(cur);
      if (!c) {
        // An empty value usually comes from a '#' step that found no such component, so it gets
        // its own message, apart from the one for a value that is simply not a component.
        if (cur.isNull()) throw DriverError("'." + st.text + "' of none");
        throw DriverError("'." + st.text + "' needs a component (use #TYPE first)");
      }
      try {
        return getField(c, st.text);
      } catch (const ReflectionError& e) {
        throw DriverError(e.what());
      }
    }
    case '/': {
      char* end = nullptr;
      long n = std::strtol(st.text.c_str(), &end, 10);
      if (*end) throw DriverError("'/" + st.text + "' needs a number");
      // A list is indexed directly, from 0, so "/2" is its third element. Anything else is taken
      // as an object, or a component's object, and the number then picks a child.
      if (cur.is<ValueList>()) {
        const auto& l = cur.as<ValueList>();
        if (n < 0 || n >= static_cast<long>(l.size()))
          throw DriverError("index " + st.text + " is outside the list of " + std::to_string(l.size()));
        return l[n];
      }
      GameObject* o = objectOf(cur);
      if (!o) throw DriverError("'/" + st.text + "' of none");
      GameObject* ch = o->child(static_cast<int>(n));
      if (!ch) throw DriverError("object '" + o->name + "' has no child " + st.text);
      return Value(Ref<GameObject>(ch));
    }
    case '#': {
      GameObject* o = objectOf(cur);
      if (!o) throw DriverError("'#" + st.text + "' of none");
      // An unknown class name throws, but a known class the object lacks gives an empty value. A
      // script can thus ask whether a component is there without ending the run, while a further
      // '.' step on that result fails.
      Component* c = o->getComponent(requireType(st.text));
      return c ? Value(Ref<Component>(c)) : Value();
    }
    default:
      break;
  }
  throw DriverError("bad step");
}

}  // namespace

// Text that is not enclosed in a pair of quotes is returned trimmed and otherwise unchanged, with
// its backslashes left alone. The size test keeps a lone quote from counting as both the opening
// and the closing one.
std::string unquote(const std::string& s) {
  std::string t = trim(s);
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return t;
  std::string out;
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    // The bound keeps the closing quote from being taken as an escaped character: in "a\" the
    // backslash stands right before the last quote and is kept as it is. Of the escapes only \n is
    // translated; others just lose their backslash, so \t gives the letter t.
    if (t[i] == '\\' && i + 2 < t.size()) {
      ++i;
      out.push_back(t[i] == 'n' ? '\n' : t[i]);
    } else {
      out.push_back(t[i]);
    }
  }
  return out;
}

// Runtime and stream are held by reference and must outlive the driver. Turning on posesOnDemand
// goes together with the poseForView call that opens each command in execute.
Driver::Driver(Runtime& rt, std::ostream& out) : rt_(rt), out_(out) {
  // Visible wheels are posed when a command may read them, not every frame.
  rt_.posesOnDemand = true;
}

// An indent of -1 writes the object without line breaks, and JSON escapes those inside texts, so
// one object is exactly one line. The flush lets a program reading the other end of a pipe see
// each answer at once.
void Driver::emit(const json& j) {
  // Texts from the script, the log or the store may hold bytes that are not
  // UTF-8; they are shown as U+FFFD rather than ending the run.
  out_ << j.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}

namespace {

/// Reads one line of at most `limit` bytes (without its newline). Returns
/// false at the end of the input; sets `tooLong` and stops reading when the
/// line goes on past the limit (a file of zeros has no end to its line).
bool readLine(std::istream& in, std::string& line, size_t limit, bool& tooLong) {
  line.clear();
  tooLong = false;
  std::streambuf* buf = in.rdbuf();
  if (!buf) return false;
  for (;;) {
    int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      // A last line without a newline still counts: for input ending in "ab" this call returns
      // true with "ab", and the next one finds nothing and returns false.
      return !line.empty();
    }
    // Tested before the length, so a line of exactly `limit` bytes followed by a newline is
    // accepted; only one more byte makes it too long.
    if (c == '\n') return true;
    if (line.size() >= limit) {
      tooLong = true;
      return true;
    }
    line.push_back(static_cast<char>(c));
  }
}

}  // namespace

int Driver::run(std::istream& script) {
  std::string line;
  int n = 0;
  bool tooLong = false;
  while (readLine(script, line, maxLineBytes, tooLong)) {
    // Blank lines and comments are counted too, so the number in an error message matches the line
    // in the script.
    ++n;
    if (tooLong) {
      emit({{"error",
             "line " + std::to_string(n) + " is longer than " + std::to_string(maxLineBytes) + " bytes"},
            {"line", n}});
      return 1;
    }
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    try {
      execute(t);
    } catch (const std::exception& e) {
      emit({{"error", e.what()}, {"line", n}});
      return 1;
    }
  }
  return 0;
}

// Each pass steps the game by 1/fps seconds, at 60 about 16.7 ms. Input is told the frame is over
// only after the game has run it, and the afterFrame hook comes last, so it sees the finished
// frame. A count of 0 does nothing.
void Driver::advanceFrames(int n) {
  for (int i = 0; i < n; ++i) {
    rt_.frame(1.0f / fps_);
    rt_.services.input->endFrame();
    if (afterFrame) afterFrame();
  }
}

// Resolves the head to a starting value, then feeds it through the steps one at a time. Objects
// and instances are looked up afresh on every call, so the same expression can reach a different
// object after a scene load or a spawn.
Value Driver::evaluate(const std::string& src) {
  Expr e = parseExpr(src);
  Value cur;
  if (e.head == Expr::Head::Object) {
    GameObject* o = rt_.find(e.first);
    if (!o) throw DriverError("no active object named '" + e.first + "'");
    cur = Value(Ref<GameObject>(o));
  } else {
    const TypeInfo& t = requireType(e.first);
    const FieldInfo* f = t.field(e.second);
    if (!f) throw DriverError(e.first + " has no field '" + e.second + "'");
    if (e.head == Expr::Head::ClassWide) {
      if (!f->isStatic)
        throw DriverError(e.first + "." + e.second + " is not class-wide; use " + e.first + "." + e.second);
      cur = f->get(nullptr);
    } else if (f->isStatic) {
      cur = f->get(nullptr);
    } else {
      Component* c = rt_.latestOfType(t);
      if (!c) throw DriverError("no live " + e.first);
      cur = f->get(c);
    }
  }
  for (const Step& st : e.steps) {
    if (st.kind == ':') {
      GameObject* o = objectOf(cur);
      if (!o) throw DriverError("':" + st.text + "' of none");
      return objectProperty(o, st.text);
    }
    cur = applyStep(cur, st);
  }
  return cur;
}

// Either the head itself is the field to write, or the last step is cut off, the rest evaluated to
// its container, and the value written there. Parsing the full expression first refuses bad syntax
// before anything is changed.
void Driver::assign(const std::string& expr, const std::string& valueText) {
  json j = parseValueText(valueText);
  Expr e = parseExpr(expr);
  if (e.steps.empty() && e.head != Expr::Head::Object) {
    const TypeInfo& t = requireType(e.first);
    const FieldInfo* f = t.field(e.second);
    if (!f) throw DriverError(e.first + " has no field '" + e.second + "'");
    if (!f->set) throw DriverError(e.first + "." + e.second + " is read-only");
    Component* c = nullptr;
    if (!f->isStatic) {
      c = rt_.latestOfType(t);
      if (!c) throw DriverError("no live " + e.first);
    }
    assignField(*f, c, j, rt_, e.first);
    return;
  }
  // Evaluate everything but the last step, then assign through it.
  size_t cut = expr.size();
  while (cut > 0 && !isDelimiter(expr[cut - 1])) --cut;
  if (cut == 0) throw DriverError("cannot set '" + expr + "'");
  char kind = expr[cut - 1];
  std::string last = expr.substr(cut);
  Value container = evaluate(expr.substr(0, cut - 1));
  if (kind == ':') {
    GameObject* o = objectOf(container);
    if (!o) throw DriverError("':" + last + "' of none");
    setObjectProperty(o, last, j, rt_);
  } else if (kind == '.') {
    Component* c = componentOf(container);
    if (!c) throw DriverError("'." + last + "' needs a component");
    // The field is looked up on the component's actual type, not on a class named in the script,
    // so fields of a derived class can be set as well.
    const FieldInfo* f = c->type().field(last);
    if (!f || !f->set) throw DriverError(c->type().name + " has no settable field '" + last + "'");
    // Only '.' and ':' can be written through. A child, a list element or a component is a place
    // to pass through, so '/' and '#' as the last step end in the error below.
    assignField(*f, c, j, rt_, c->type().name);
  } else {
    throw DriverError("cannot set '" + expr + "'");
  }
}

// Makes the checks itself before clicking, so a script cannot press a button that is hidden,
// disabled or not interactable. The expression may name the object or one of its components.
void Driver::press(const std::string& expr) {
  Value v = evaluate(expr);
  GameObject* o = objectOf(v);
  if (!o) throw DriverError("press: '" + expr + "' is none");
  if (!o->activeInHierarchy()) throw DriverError("press: '" + o->name + "' is not active");
  auto* b = o->getComponent<Button>();
  if (!b) throw DriverError("press: '" + o->name + "' has no Button");
  if (!b->interactable || !b->enabled()) throw DriverError("press: '" + o->name + "' is not interactable");
  // The selection is set before the click, so code run by the click already finds this object
  // selected.
  rt_.services.ui->currentSelectedGameObject = Ref<GameObject>(o);
  b->click();
}

// Splits the target at its first dot into class and operation. Whatever follows the target is a
// single argument, blanks included, so a vector is passed as one list: [1, 2, 3].
void Driver::callCommand(const std::string& rest) {
  auto [target, argText] = word(rest);
  size_t dot = target.find('.');
  if (dot == std::string::npos) throw DriverError("call: expected CLASS.OPERATION, got '" + target + "'");
  std::string cls = target.substr(0, dot), op = target.substr(dot + 1);
  const TypeInfo& t = requireType(cls);
  const MethodInfo* m = t.method(op);
  if (!m) throw DriverError(cls + " has no operation '" + op + "'");
  ValueList args;
  if (!argText.empty()) {
    if (m->params.size() != 1)
      throw DriverError(cls + "." + op + " takes " + std::to_string(m->params.size()) + " arguments");
    args.push_back(fromJson(parseValueText(argText), m->params[0], rt_));
  }
  Component* c = nullptr;
  // Only an operation that is not static needs a live instance, and it then runs on the latest one
  // of that class.
  if (!m->isStatic) {
    c = rt_.latestOfType(t);
    if (!c) throw DriverError("no live " + cls);
  }
  Value r;
  try {
    r = m->invoke(c, args);
  } catch (const ReflectionError& e) {
    throw DriverError(cls + "." + op + ": " + e.what());
  }
  // An operation without a result prints nothing, so a script's reader should not wait for an
  // answer line after it.
  if (m->result.kind != Kind::Void) emit({{"call", target}, {"value", toJson(r)}});
}

void Driver::prefCommand(const std::string& rest) {
  auto [sub, tail] = word(rest);
  PreferenceStore& p = *rt_.services.prefs;
  // Keeps the stored type visible in the answer: integers stay integers, and floats go through the
  // same writer as field values.
  auto prefJson = [](const PrefValue& v) -> json {
    if (std::holds_alternative<int32_t>(v)) return std::get<int32_t>(v);
    if (std::holds_alternative<float>(v)) return toJson(Value(std::get<float>(v)));
    return std::get<std::string>(v);
  };
  if (sub == "get") {
    std::string key = unquote(tail);
    const PrefValue* v = p.find(key);
    // A key that is not stored answers null and is not an error, so a script can test for its
    // absence.
    emit({{"pref", key}, {"value", v ? prefJson(*v) : json(nullptr)}});
  } else if (sub == "set") {
    // The key is one word and the type the next; all that remains is the value, so a text may
    // contain blanks even without quotes.
    auto [key, r2] = word(tail);
    auto [type, value] = word(r2);
    key = unquote(key);
    if (!isUtf8(key)) throw DriverError("pref set: the key is not valid UTF-8");
    if (type == "int") {
      char* end = nullptr;
      long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end) throw DriverError("pref set: '" + value + "' is not an integer");
      p.setInt(key, static_cast<int32_t>(n));
    } else if (type == "float") {
      char* end = nullptr;
      float f = std::strtof(value.c_str(), &end);
      if (value.empty() || *end) throw DriverError("pref set: '" + value + "' is not a number");
      p.setFloat(key, f);
    } else if (type == "text") {
      std::string text = unquote(value);
      if (!isUtf8(text)) throw DriverError("pref set: the text is not valid UTF-8");
      p.setString(key, text);
    } else {
      throw DriverError("pref set KEY int|float|text VALUE");
    }
  } else if (sub == "del") {
    p.deleteKey(unquote(tail));
  } else if (sub == "dump") {
    json all = json::object();
    for (const auto& [k, v] : p.entries()) all[k] = prefJson(v);
    emit({{"prefs", all}});
  } else {
    throw DriverError("pref get|set|del|dump");
  }
}

// All four parts are required and separated by blanks, as in "touch 0 began 120 340". The phase is
// checked before the input is changed, so a misspelt one leaves the touches as they were.
void Driver::touchCommand(const std::string& rest) {
  std::istringstream in(rest);
  int id;
  std::string phase;
  float x, y;
  if (!(in >> id >> phase >> x >> y)) throw DriverError("touch ID began|moved|stationary|ended X Y");
  TouchPhase ph;
  if (phase == "began")
    ph = TouchPhase::Began;
  else if (phase == "moved")
    ph = TouchPhase::Moved;
  else if (phase == "stationary")
    ph = TouchPhase::Stationary;
  else if (phase == "ended")
    ph = TouchPhase::Ended;
  else
    throw DriverError("touch phase must be began, moved, stationary or ended");
  rt_.services.input->setTouch(id, ph, x, y);
}

void Driver::clockCommand(const std::string& rest) {
  Device& d = *rt_.services.device;
  std::string t = trim(rest);
  // A leading '+' marks a step relative to the current clock, in hours: "+1.5" advances 5400
  // seconds. As the number may have its own sign, "+-2" goes back by 7200.
  if (!t.empty() && t[0] == '+') {
    char* end = nullptr;
    double h = std::strtod(t.c_str() + 1, &end);
    // A century either way: beyond that the clock's microseconds overflow.
    if (*end || !(std::fabs(h) <= kClockStepLimit_h)) throw DriverError("clock +HOURS (at most 876000)");
    d.advanceClock(h * 3600.0);
    return;
  }
  std::tm tm{};
  // Only the date is required. The time parts start at 0 and keep that when absent, so
  // "2024-03-05" means midnight and "2024-03-05T14:30" gets 0 seconds.
  int Y, M, D, h = 0, m = 0, s = 0;
  // Widths keep a run of digits from overflowing a field; the ranges keep
  // the seconds since 1970 (in microseconds) inside 64 bits.
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &Y, &M, &D, &h, &m, &s) < 3)
    throw DriverError("clock YYYY-MM-DDTHH:MM:SS or clock +HOURS");
  if (Y < 1 || M < 1 || M > 12 || D < 1 || D > 31 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 60)
    throw DriverError("clock: no such date or time: " + t);
  // The tm structure counts years from 1900 and months from 0, so March 2024 is stored as 124 and
  // 2.
  tm.tm_year = Y - 1900;
  tm.tm_mon = M - 1;
  tm.tm_mday = D;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  // timegm reads the fields without applying the machine's time zone, so the same script sets the
  // same clock everywhere. It also carries a second of 60 over into the next minute.
  int64_t secs = timegm(&tm);
  d.setClock({secs * 1000000});
}

void Driver::execute(const std::string& line) {
  // Runs ahead of every command because the constructor switched off posing on each frame; without
  // it, a command that reads positions could see stale ones.
  rt_.poseForView();
  auto [verb, rest] = word(line);
  Input& in = *rt_.services.input;
  if (verb == "load") {
    if (rest.empty()) throw DriverError("load NAME|INDEX");
    int idx;
    char* end = nullptr;
    long n = std::strtol(rest.c_str(), &end, 10);
    // Text left over after the number means the argument is a name: "3" is an index, "3b" a name.
    // A scene whose name is all digits can therefore be loaded only by its index.
    idx = *end ? rt_.sceneIndex(rest) : static_cast<int>(n);
    if (idx < 0 || idx >= rt_.sceneCount()) throw DriverError("no scene '" + rest + "'");
    rt_.loadSceneNow(idx);
    rt_.runPendingStarts();
  } else if (verb == "frames") {
    char* end = nullptr;
    long long n = std::strtoll(rest.c_str(), &end, 10);
    if (rest.empty() || *end || n < 0) throw DriverError("frames N");
    // The cap, 216000 by default, is checked on the wide integer before the value is narrowed to
    // int.
    if (n > maxFramesPerCommand)
      throw DriverError("frames N: at most " + std::to_string(maxFramesPerCommand) + " frames a command");
    advanceFrames(static_cast<int>(n));
  } else if (verb == "seconds") {
    char* end = nullptr;
    double s = std::strtod(rest.c_str(), &end);
    if (rest.empty() || *end || !(s >= 0)) throw DriverError("seconds S");
    // Rounds to the nearest whole frame at the current rate: at 60, 2.5 seconds are 150 frames and
    // 0.01 seconds become 1, while 0.008 seconds become none.
    double frames = std::round(s * fps_);
    // Compared while still a double, since converting one that is out of range to int is
    // undefined. This also stops an infinite time, which passes the test for being at least 0.
    if (!(frames <= maxFramesPerCommand))
      throw DriverError("seconds S: at most " + std::to_string(maxFramesPerCommand) + " frames a command");
    advanceFrames(static_cast<int>(frames));
  } else if (verb == "fps") {
    char* end = nullptr;
    float f = std::strtof(rest.c_str(), &end);
    if (rest.empty() || *end || !(f >= kMinFps && f <= kMaxFps))
      throw DriverError("fps N (" + std::to_string(static_cast<int>(kMinFps)) + " to " +
                        std::to_string(static_cast<int>(kMaxFps)) + ")");
    // Takes effect from the next advanced frame; a later "seconds" command then turns the same
    // time into a different number of frames.
    fps_ = f;
  } else if (verb == "get") {
    emit({{"get", rest}, {"value", toJson(evaluate(rest))}});
  } else if (verb == "set") {
    // The value is the last word, or a quoted text or bracketed list at the end.
    std::string t = trim(rest);
    // The expression ends at the first blank and the rest is the value, so lists and texts may
    // contain blanks. An object name with a blank can be read with `get` but not written here.
    size_t split = t.find_first_of(" \t");
    if (split == std::string::npos) throw DriverError("set EXPR VALUE");
    assign(t.substr(0, split), t.substr(split + 1));
  } else if (verb == "describe") {
    if (rest.empty()) throw DriverError("describe CLASS");
    emit(describeClass(requireType(rest)));
  } else if (verb == "call") {
    callCommand(rest);
  } else if (verb == "press") {
    press(rest);
  } else if (verb == "pref") {
    prefCommand(rest);
  } else if (verb == "key") {
    auto [name, state] = word(rest);
    if (state != "down" && state != "up") throw DriverError("key NAME down|up");
    in.setKey(name, state == "down");
  } else if (verb == "axis") {
    auto [name, value] = word(rest);
    char* end = nullptr;
    float v = std::strtof(value.c_str(), &end);
    if (value.empty() || *end) throw DriverError("axis NAME VALUE");
    in.setAxis(name, v);
  } else if (verb == "accel") {
    std::istringstream s(rest);
    float x, y, z;
    if (!(s >> x >> y >> z)) throw DriverError("accel X Y Z");
    in.setAcceleration({x, y, z});
  } else if (verb == "touch") {
    touchCommand(rest);
  } else if (verb == "focus") {
    if (rest != "on" && rest != "off") throw DriverError("focus on|off");
    rt_.setFocus(rest == "on");
  } else if (verb == "log") {
    size_t dropped = 0;
    // Draining hands over the stored lines and removes them, so a second "log" right after prints
    // only what has come in between. "events" and "sounds" follow the same pattern.
    auto lines = rt_.services.log->drain(&dropped);
    if (dropped) emit({{"dropped", dropped}, {"of", "log"}});
    for (const auto& l : lines) emit({{"log", l}});
  } else if (verb == "events") {
    size_t dropped = 0;
    auto events = rt_.services.analytics->drain(&dropped);
    if (dropped) emit({{"dropped", dropped}, {"of", "events"}});
    for (const auto& e : events) {
      json vals = json::object();
      for (const auto& [k, v] : e.values) vals[k] = toJson(v);
      emit({{"event", e.name}, {"values", vals}});
    }
  } else if (verb == "sounds") {
    size_t dropped = 0;
    auto sounds = rt_.services.audio->drain(&dropped);
    if (dropped) emit({{"dropped", dropped}, {"of", "sounds"}});
    for (const auto& s : sounds)
      emit({{"sound", s.clip},
            {"kind", s.kind},
            {"source", s.source},
            {"volume", toJson(Value(s.volume))},
            {"pitch", toJson(Value(s.pitch))},
            {"group", s.group}});
  } else if (verb == "controls") {
    if (rest != "device" && rest != "editor") throw DriverError("controls device|editor");
    in.editorControls = rest == "editor";
  } else if (verb == "clock") {
    // The extension comes last in the chain, so it is asked only about verbs not matched above and
    // cannot replace a built-in one. An unset extension counts as not knowing the command.
    clockCommand(rest);
  } else if (!(extension && extension(verb, rest))) {
    throw DriverError("unknown command '" + verb + "'");
  }
}

}  // namespace qv
