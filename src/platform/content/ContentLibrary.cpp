#include "platform/content/ContentLibrary.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/animation/AnimationController.h"
#include "platform/core/Clone.h"
#include "platform/core/Reflection.h"
#include "platform/ui/RichText.h"

namespace qv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::map<std::string, TemplateValidator>& validators() {
  static std::map<std::string, TemplateValidator> v;
  return v;
}

std::string show(const json& j) {
  std::string s = j.dump();
  return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

bool needsReferences(const TypeDesc& t) {
  switch (t.kind) {
    case Kind::Object:
    case Kind::Component:
    case Kind::Handler:
      return true;
    case Kind::List:
      return t.element && needsReferences(*t.element);
    default:
      return false;
  }
}

Vec3 parseVec(const json& j, const std::string& where, bool allowTwo = false) {
  if (!j.is_array() || j.size() < (allowTwo ? 2u : 3u) || j.size() > 3 ||
      !std::all_of(j.begin(), j.end(), [](const json& e) { return e.is_number(); }))
    throw ContentError(where + ": expected [x, y, z] numbers, got " + show(j));
  return {j[0].get<float>(), j[1].get<float>(), j.size() > 2 ? j[2].get<float>() : 0.0f};
}

Color parseColor(const json& j, const std::string& where) {
  if (j.is_string()) {
    Color c;
    if (parseColorName(j.get<std::string>(), &c)) return c;
  } else if (j.is_array() && (j.size() == 3 || j.size() == 4) &&
             std::all_of(j.begin(), j.end(), [](const json& e) { return e.is_number(); })) {
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
            j.size() == 4 ? j[3].get<float>() : 1.0f};
  }
  throw ContentError(where + ": expected a colour [r, g, b, a] or \"#RRGGBB\", got " + show(j));
}

const std::set<std::string> kObjectKeys = {"name",     "id",    "tag",        "active",   "position",
                                           "rotation", "scale", "components", "children", "use"};

}  // namespace

struct ContentLibrary::PendingRef {
  Component* component;
  const FieldInfo* field;
  json value;
  std::string where;
};

struct ContentLibrary::FileScope {
  std::string file;
  std::map<std::string, GameObject*> ids;
  std::map<std::string, std::vector<GameObject*>> names;
  std::vector<PendingRef> pending;
};

json readJsonFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError(path + ": cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    size_t pos = std::min<size_t>(e.byte, text.size());
    size_t line = 1, col = 1;
    for (size_t i = 0; i + 1 < pos; ++i) {
      if (text[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    std::string what = e.what();
    auto cut = what.find("parse error");
    throw ContentError(path + ":" + std::to_string(line) + ":" + std::to_string(col) + ": invalid JSON (" +
                       (cut == std::string::npos ? what : what.substr(cut)) + ")");
  }
}

void ContentLibrary::addValidator(const std::string& kind, TemplateValidator v) {
  validators()[kind] = std::move(v);
}

// ---- loading -------------------------------------------------------------------

void ContentLibrary::load(const std::string& folder) {
  folder_ = folder;
  if (!fs::is_directory(folder)) throw ContentError(folder + ": content folder not found");
  std::string buildFile = (fs::path(folder) / "build.json").string();
  json build = readJsonFile(buildFile);
  if (!build.is_object() || !build.contains("scenes") || !build["scenes"].is_array() ||
      build["scenes"].empty())
    throw ContentError(buildFile + ": expected {\"scenes\": [NAME, ...]}");
  for (const json& s : build["scenes"]) {
    if (!s.is_string()) throw ContentError(buildFile + ": scenes: expected scene names, got " + show(s));
    buildOrder_.push_back(s.get<std::string>());
  }

  loadAssets();

  fs::path tdir = fs::path(folder) / "templates";
  if (fs::is_directory(tdir)) {
    std::vector<std::string> paths;
    for (auto& e : fs::recursive_directory_iterator(tdir)) {
      if (!e.is_regular_file() || e.path().extension() != ".json") continue;
      std::string rel = fs::relative(e.path(), tdir).replace_extension("").generic_string();
      paths.push_back(rel);
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) loadTemplate(p);
  }

  scenes_.resize(buildOrder_.size());
  for (size_t i = 0; i < buildOrder_.size(); ++i) loadScene(static_cast<int>(i), buildOrder_[i]);
}

void ContentLibrary::loadAssets() {
  fs::path adir = fs::path(folder_) / "assets";
  auto file = [&](const char* n) { return (adir / n).string(); };

  auto each = [&](const char* name, auto&& fn) {
    std::string path = file(name);
    if (!fs::exists(path)) return;
    json j = readJsonFile(path);
    if (!j.is_object()) throw ContentError(path + ": expected an object of named entries");
    for (auto& [k, v] : j.items()) {
      std::string where = path + ": \"" + k + "\"";
      if (!v.is_object()) throw ContentError(where + ": expected an object, got " + show(v));
      fn(k, v, where);
    }
  };

  each("materials.json", [&](const std::string& k, const json& v, const std::string& where) {
    auto m = std::make_shared<Material>();
    m->name = k;
    for (auto& [key, val] : v.items()) {
      if (key == "color") {
        m->color = parseColor(val, where + ": color");
      } else if (key == "floats") {
        if (!val.is_object()) throw ContentError(where + ": floats: expected {NAME: number}");
        for (auto& [fk, fv] : val.items()) {
          if (!fv.is_number())
            throw ContentError(where + ": floats." + fk + ": expected a number, got " + show(fv));
          m->floats[fk] = fv.get<float>();
        }
      } else {
        throw ContentError(where + ": unknown key \"" + key + "\"");
      }
    }
    assets_[Material::kKind][k] = m;
  });

  each("clips.json", [&](const std::string& k, const json& v, const std::string& where) {
    auto c = std::make_shared<AudioClip>();
    c->name = k;
    for (auto& [key, val] : v.items()) {
      if (key == "recipe" && val.is_string())
        c->recipe = val.get<std::string>();
      else if (key == "length" && val.is_number() && val.get<float>() > 0)
        c->length = val.get<float>();
      else if (key == "frequency" && val.is_number())
        c->baseFrequency = val.get<float>();
      else
        throw ContentError(where + ": bad or unknown key \"" + key + "\": " + show(val));
    }
    if (c->recipe.empty()) throw ContentError(where + ": a clip needs a \"recipe\"");
    assets_[AudioClip::kKind][k] = c;
  });

  each("sprites.json", [&](const std::string& k, const json& v, const std::string& where) {
    auto s = std::make_shared<Sprite>();
    s->name = k;
    for (auto& [key, val] : v.items()) {
      if (key == "shape" && val.is_string()) {
        std::string sh = val.get<std::string>();
        if (sh == "rect")
          s->shape = Sprite::Shape::Rect;
        else if (sh == "rounded")
          s->shape = Sprite::Shape::RoundedRect;
        else if (sh == "circle")
          s->shape = Sprite::Shape::Circle;
        else if (sh == "icon")
          s->shape = Sprite::Shape::Icon;
        else
          throw ContentError(where + ": shape: expected rect, rounded, circle or icon, got " + show(val));
      } else if (key == "tint") {
        s->tint = parseColor(val, where + ": tint");
      } else if (key == "icon" && val.is_string()) {
        s->icon = val.get<std::string>();
      } else {
        throw ContentError(where + ": bad or unknown key \"" + key + "\": " + show(val));
      }
    }
    assets_[Sprite::kKind][k] = s;
  });

  each("mixers.json", [&](const std::string& k, const json& v, const std::string& where) {
    auto m = std::make_shared<AudioMixer>();
    m->name = k;
    if (v.contains("parameters")) {
      if (!v["parameters"].is_object()) throw ContentError(where + ": parameters: expected {NAME: dB}");
      for (auto& [pk, pv] : v["parameters"].items()) {
        if (!pv.is_number()) throw ContentError(where + ": parameters." + pk + ": expected a number");
        m->parameters[pk] = pv.get<float>();
      }
    }
    if (v.contains("groups")) {
      if (!v["groups"].is_object()) throw ContentError(where + ": groups: expected {GROUP: PARAMETER}");
      for (auto& [gk, gv] : v["groups"].items()) {
        if (!gv.is_string() || !m->parameters.count(gv.get<std::string>()))
          throw ContentError(where + ": groups." + gk +
                             ": expected the name of one of the mixer's parameters");
        auto g = std::make_shared<AudioMixerGroup>();
        g->name = gk;
        g->mixer = m.get();
        g->volumeParameter = gv.get<std::string>();
        assets_[AudioMixerGroup::kKind][gk] = g;
      }
    }
    for (auto& [key, val] : v.items())
      if (key != "parameters" && key != "groups") throw ContentError(where + ": unknown key \"" + key + "\"");
    assets_[AudioMixer::kKind][k] = m;
  });

  each("animations.json", [&](const std::string& k, const json& v, const std::string& where) {
    auto a = std::make_shared<AnimationController>();
    a->name = k;
    for (auto& [key, val] : v.items())
      if (key != "initial" && key != "states" && key != "transitions")
        throw ContentError(where + ": unknown key \"" + key + "\"");
    if (!v.contains("states") || !v["states"].is_object() || v["states"].empty())
      throw ContentError(where + ": an animation needs \"states\": {NAME: CLIP}");
    for (auto& [sk, sv] : v["states"].items()) {
      std::string at = where + ": states." + sk;
      if (!sv.is_object()) throw ContentError(at + ": expected {\"length\", \"loop\", \"tracks\"}");
      AnimationClip clip;
      clip.length = sv.value("length", 1.0f);
      clip.loop = sv.value("loop", false);
      if (!(clip.length > 0)) throw ContentError(at + ": length must be above 0");
      if (sv.contains("tracks")) {
        if (!sv["tracks"].is_array()) throw ContentError(at + ": tracks: expected a list");
        int ti = 0;
        for (const json& tj : sv["tracks"]) {
          std::string tat = at + ".tracks[" + std::to_string(ti++) + "]";
          AnimationTrack tr;
          tr.property = tj.value("property", "");
          tr.path = tj.value("path", "");
          if (tr.property != "position" && tr.property != "rotation" && tr.property != "scale" &&
              tr.property != "alpha")
            throw ContentError(tat + ": property must be position, rotation, scale or alpha");
          if (!tj.contains("keys") || !tj["keys"].is_array() || tj["keys"].empty())
            throw ContentError(tat + ": keys: expected [[TIME, VALUE], ...]");
          float last = -1;
          for (const json& kj : tj["keys"]) {
            if (!kj.is_array() || kj.size() != 2 || !kj[0].is_number())
              throw ContentError(tat + ": a key is [TIME, VALUE], got " + show(kj));
            Keyframe key;
            key.time = kj[0].get<float>();
            if (key.time < last) throw ContentError(tat + ": keys must be in time order");
            last = key.time;
            if (tr.property == "alpha") {
              if (!kj[1].is_number()) throw ContentError(tat + ": an alpha key's value is a number");
              key.value = {kj[1].get<float>(), 0, 0};
            } else {
              key.value = parseVec(kj[1], tat);
            }
            tr.keys.push_back(key);
          }
          clip.tracks.push_back(std::move(tr));
        }
      }
      a->states[sk] = std::move(clip);
    }
    a->initial = v.value("initial", a->states.begin()->first);
    if (!a->states.count(a->initial))
      throw ContentError(where + ": initial state \"" + a->initial + "\" is not one of its states");
    if (v.contains("transitions")) {
      if (!v["transitions"].is_array()) throw ContentError(where + ": transitions: expected a list");
      int ti = 0;
      for (const json& tj : v["transitions"]) {
        std::string tat = where + ": transitions[" + std::to_string(ti++) + "]";
        AnimationTransition tr;
        tr.from = tj.value("from", "*");
        tr.to = tj.value("to", "");
        tr.trigger = tj.value("trigger", "");
        tr.boolName = tj.value("bool", "");
        tr.boolValue = tj.value("value", true);
        tr.atEnd = tj.value("atEnd", false);
        if (!a->states.count(tr.to)) throw ContentError(tat + ": \"to\" must name a state");
        if (tr.from != "*" && !a->states.count(tr.from))
          throw ContentError(tat + ": \"from\" must name a state or be *");
        if (tr.trigger.empty() && tr.boolName.empty() && !tr.atEnd)
          throw ContentError(tat + ": needs a \"trigger\", a \"bool\" or \"atEnd\"");
        a->transitions.push_back(tr);
      }
    }
    assets_[AnimationController::kKind][k] = a;
  });

  std::string settingsPath = file("settings.json");
  if (fs::exists(settingsPath)) {
    settings_ = readJsonFile(settingsPath);
    if (!settings_.is_object()) throw ContentError(settingsPath + ": expected an object");
  }
}

void ContentLibrary::loadTemplate(const std::string& path) {
  if (templates_.count(path)) return;
  if (loading_[path]) throw ContentError("templates/" + path + ".json: uses itself (a template cycle)");
  std::string file = (fs::path(folder_) / "templates" / (path + ".json")).string();
  if (!fs::exists(file)) throw ContentError(file + ": no such template");
  loading_[path] = true;
  json j = readJsonFile(file);
  if (!j.is_object() || !j.contains("root") || !j["root"].is_object())
    throw ContentError(file + ": expected {\"kind\": KIND, \"root\": OBJECT}");
  std::string kind = j.value("kind", "");
  for (auto& [key, val] : j.items())
    if (key != "kind" && key != "root" && key != "notes")
      throw ContentError(file + ": unknown key \"" + key + "\"");
  FileScope scope;
  scope.file = file;
  std::unique_ptr<GameObject> root = parseObject(j["root"], scope, file + ": root");
  // Register before resolving, so fields of this template may name it.
  GameObject* raw = root.get();
  templates_[path] = std::move(root);
  templateKinds_[path] = kind;
  resolve(scope);
  loading_[path] = false;
  if (!kind.empty()) {
    auto it = validators().find(kind);
    if (it != validators().end()) {
      std::string problem = it->second(*raw);
      if (!problem.empty()) throw ContentError(file + ": " + problem);
    }
  }
}

void ContentLibrary::loadScene(int index, const std::string& name) {
  std::string file = (fs::path(folder_) / "scenes" / (name + ".json")).string();
  json j = readJsonFile(file);
  if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array())
    throw ContentError(file + ": expected {\"objects\": [OBJECT, ...]}");
  FileScope scope;
  scope.file = file;
  std::vector<std::unique_ptr<GameObject>> roots;
  int i = 0;
  for (const json& o : j["objects"]) {
    roots.push_back(parseObject(o, scope, file + ": objects[" + std::to_string(i) + "]"));
    ++i;
  }
  resolve(scope);
  scenes_[index] = std::move(roots);
}

std::unique_ptr<GameObject> ContentLibrary::parseObjectTree(const json& j, const std::string& file) {
  FileScope scope;
  scope.file = file;
  auto root = parseObject(j, scope, file + ": root");
  resolve(scope);
  return root;
}

// ---- objects and components ----------------------------------------------------------

std::unique_ptr<GameObject> ContentLibrary::parseObject(const json& j, FileScope& scope,
                                                        const std::string& at) {
  if (!j.is_object()) throw ContentError(at + ": expected an object, got " + show(j));
  for (auto& [key, val] : j.items())
    if (!kObjectKeys.count(key)) throw ContentError(at + ": unknown key \"" + key + "\"");

  std::unique_ptr<GameObject> obj;
  std::string where = at;
  if (j.contains("use")) {
    if (!j["use"].is_string()) throw ContentError(at + ": use: expected a template path");
    std::string path = j["use"].get<std::string>();
    try {
      loadTemplate(path);
    } catch (const ContentError& e) {
      throw ContentError(at + ": use \"" + path + "\": " + e.what());
    }
    CloneMap map;
    obj = cloneTree(*templates_[path], map);
    remapReferences(*obj, map);
  } else {
    if (!j.contains("name") || !j["name"].is_string())
      throw ContentError(at + ": every object needs a \"name\" text");
    obj = std::make_unique<GameObject>(j["name"].get<std::string>());
  }
  if (j.contains("name")) {
    if (!j["name"].is_string()) throw ContentError(at + ": name: expected a text");
    obj->name = j["name"].get<std::string>();
  }
  where = at + " \"" + obj->name + "\"";
  if (j.contains("tag")) {
    if (!j["tag"].is_string()) throw ContentError(where + ": tag: expected a text");
    obj->tag = j["tag"].get<std::string>();
  }
  if (j.contains("active")) {
    if (!j["active"].is_boolean()) throw ContentError(where + ": active: expected true or false");
    obj->setActive(j["active"].get<bool>());
  }
  if (j.contains("position")) obj->setLocalPosition(parseVec(j["position"], where + ": position"));
  if (j.contains("rotation"))
    obj->setLocalRotation(Quat::euler(parseVec(j["rotation"], where + ": rotation")));
  if (j.contains("scale")) obj->setLocalScale(parseVec(j["scale"], where + ": scale"));

  std::string id = j.contains("id") && j["id"].is_string() ? j["id"].get<std::string>() : "";
  if (j.contains("id") && !j["id"].is_string()) throw ContentError(where + ": id: expected a text");
  if (!id.empty()) {
    if (scope.ids.count(id)) throw ContentError(where + ": id \"" + id + "\" is used twice in this file");
    scope.ids[id] = obj.get();
  }
  scope.names[obj->name].push_back(obj.get());

  if (j.contains("components")) {
    if (!j["components"].is_array()) throw ContentError(where + ": components: expected a list");
    int ci = 0;
    for (const json& c : j["components"]) {
      parseComponent(*obj, c, scope, where + " / components[" + std::to_string(ci) + "]");
      ++ci;
    }
  }
  if (j.contains("children")) {
    if (!j["children"].is_array()) throw ContentError(where + ": children: expected a list");
    int ci = 0;
    for (const json& c : j["children"]) {
      obj->adopt(parseObject(c, scope, where + " / children[" + std::to_string(ci) + "]"));
      ++ci;
    }
  }
  return obj;
}

void ContentLibrary::parseComponent(GameObject& obj, const json& j, FileScope& scope, const std::string& at) {
  if (!j.is_object() || !j.contains("type") || !j["type"].is_string())
    throw ContentError(at + ": expected {\"type\": COMPONENT, ...}");
  std::string typeName = j["type"].get<std::string>();
  const TypeInfo* type = TypeRegistry::instance().find(typeName);
  if (!type || !type->factory) throw ContentError(at + ": unknown component type \"" + typeName + "\"");
  std::string where = at + " (" + typeName + ")";
  Component* c = obj.addComponent(type->factory());
  for (auto& [key, val] : j.items()) {
    if (key == "type") continue;
    if (key == "enabled") {
      if (!val.is_boolean()) throw ContentError(where + ": enabled: expected true or false");
      c->setEnabled(val.get<bool>());
      continue;
    }
    const FieldInfo* f = type->field(key);
    if (!f || f->isStatic || !f->set)
      throw ContentError(where + ": " + typeName + " has no authored field \"" + key + "\"");
    if (needsReferences(f->type)) {
      scope.pending.push_back({c, f, val, where + ": " + key});
      continue;
    }
    Value v = parseValue(val, f->type, scope, where + ": " + key, c, key);
    try {
      f->set(c, v);
    } catch (const std::exception& e) {
      throw ContentError(where + ": " + key + ": " + e.what());
    }
  }
}

Value ContentLibrary::parseValue(const json& j, const TypeDesc& type, FileScope& scope,
                                 const std::string& where, Component* owner, const std::string& fieldName) {
  auto fail = [&](const std::string& expected) -> ContentError {
    return ContentError(where + ": expected " + expected + ", got " + show(j));
  };
  auto findObject = [&](const std::string& ref) -> GameObject* {
    auto it = scope.ids.find(ref);
    if (it != scope.ids.end()) return it->second;
    auto n = scope.names.find(ref);
    if (n == scope.names.end())
      throw ContentError(where + ": no object with id or name \"" + ref + "\" in this file");
    if (n->second.size() > 1)
      throw ContentError(where + ": the name \"" + ref + "\" is used by " + std::to_string(n->second.size()) +
                         " objects; give the one meant an \"id\"");
    return n->second.front();
  };
  switch (type.kind) {
    case Kind::Bool:
      if (!j.is_boolean()) throw fail("true or false");
      return Value(j.get<bool>());
    case Kind::Int:
      if (!j.is_number_integer()) throw fail("an integer");
      return Value(j.get<int32_t>());
    case Kind::Float:
      if (!j.is_number()) throw fail("a number");
      return Value(j.get<float>());
    case Kind::String:
      if (!j.is_string()) throw fail("a text");
      return Value(j.get<std::string>());
    case Kind::Vec3:
      return Value(parseVec(j, where, true));
    case Kind::Quat:
      return Value(Quat::euler(parseVec(j, where)));
    case Kind::Color:
      return Value(parseColor(j, where));
    case Kind::Object:
      if (j.is_null()) return Value();
      if (!j.is_string()) throw fail("an object id");
      return Value(Ref<GameObject>(findObject(j.get<std::string>())));
    case Kind::Component: {
      if (j.is_null()) return Value();
      std::string ref, comp;
      if (j.is_string()) {
        ref = j.get<std::string>();
      } else if (j.is_object() && j.contains("ref") && j["ref"].is_string()) {
        ref = j["ref"].get<std::string>();
        comp = j.value("component", "");
      } else {
        throw fail("an object id");
      }
      GameObject* o = findObject(ref);
      const TypeInfo& want = type.componentType();
      const TypeInfo* t = comp.empty() ? &want : TypeRegistry::instance().find(comp);
      if (!t) throw ContentError(where + ": unknown component type \"" + comp + "\"");
      Component* c = o->getComponent(*t);
      if (!c || !c->type().isA(want))
        throw ContentError(where + ": object \"" + o->name + "\" has no " + want.name + " component");
      return Value(Ref<Component>(c));
    }
    case Kind::Template: {
      if (j.is_null()) return Value(TemplateRef{});
      if (!j.is_string()) throw fail("a template path");
      std::string path = j.get<std::string>();
      if (!templates_.count(path)) {
        try {
          loadTemplate(path);
        } catch (const ContentError& e) {
          throw ContentError(where + ": template \"" + path + "\": " + e.what());
        }
      }
      return Value(TemplateRef{Ref<GameObject>(templates_[path].get()), path});
    }
    case Kind::Asset: {
      if (j.is_null()) return Value();
      if (!j.is_string()) throw fail(std::string("a ") + type.assetKind + " name");
      auto a = findAsset(type.assetKind, j.get<std::string>());
      if (!a)
        throw ContentError(where + ": no " + type.assetKind + " named \"" + j.get<std::string>() + "\"");
      return Value(a);
    }
    case Kind::List: {
      if (!j.is_array()) throw fail("a list");
      ValueList l;
      int i = 0;
      for (const json& e : j) {
        l.push_back(
            parseValue(e, *type.element, scope, where + "[" + std::to_string(i) + "]", owner, fieldName));
        ++i;
      }
      return Value(std::move(l));
    }
    case Kind::Handler: {
      if (!j.is_object() || !j.contains("target") || !j.contains("method") || !j["method"].is_string())
        throw fail("{\"target\": ID, \"method\": NAME, \"arg\"?: VALUE}");
      for (auto& [k, v] : j.items())
        if (k != "target" && k != "method" && k != "arg" && k != "component" && k != "passValue")
          throw ContentError(where + ": unknown key \"" + k + "\" in a handler");
      GameObject* o = findObject(j["target"].get<std::string>());
      std::string method = j["method"].get<std::string>();
      Component* target = nullptr;
      std::string comp = j.value("component", "");
      for (auto& c : o->components()) {
        if (!comp.empty() && c->type().name != comp) continue;
        if (c->type().method(method)) {
          target = c.get();
          break;
        }
      }
      if (!target)
        throw ContentError(where + ": object \"" + o->name + "\" has no component with an operation \"" +
                           method + "\"");
      const MethodInfo* m = target->type().method(method);
      Value arg;
      bool passValue = j.value("passValue", false);
      if (j.contains("arg")) {
        if (m->params.size() != 1)
          throw ContentError(where + ": " + target->type().name + "." + method + " takes no argument");
        arg = parseValue(j["arg"], m->params[0], scope, where + ": arg", owner, fieldName);
      } else if (!passValue && !m->params.empty()) {
        throw ContentError(where + ": " + target->type().name + "." + method + " needs an \"arg\"");
      }
      return Value(ValueList{Value(Ref<Component>(target)), Value(method), arg, Value(passValue)});
    }
    case Kind::Void:
      break;
  }
  throw fail("a value");
}

void ContentLibrary::resolve(FileScope& scope) {
  for (PendingRef& p : scope.pending) {
    Value v = parseValue(p.value, p.field->type, scope, p.where, p.component, p.field->name);
    try {
      p.field->set(p.component, v);
    } catch (const std::exception& e) {
      throw ContentError(p.where + ": " + e.what());
    }
  }
  scope.pending.clear();
}

// ---- queries -------------------------------------------------------------------------

namespace {
const ContentLibrary* g_active = nullptr;
}

const ContentLibrary* ContentLibrary::active() {
  return g_active;
}
void ContentLibrary::setActive(const ContentLibrary* lib) {
  g_active = lib;
}

std::string ContentLibrary::settingText(const std::string& pointer, const std::string& fallback) {
  if (!g_active) return fallback;
  try {
    const json& v = g_active->settings().at(json::json_pointer(pointer));
    return v.is_string() ? v.get<std::string>() : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

std::vector<std::unique_ptr<GameObject>> ContentLibrary::buildScene(int buildIndex) const {
  std::vector<std::unique_ptr<GameObject>> out;
  if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes_.size())) return out;
  CloneMap map;
  for (const auto& r : scenes_[buildIndex]) out.push_back(cloneTree(*r, map));
  for (auto& r : out) remapReferences(*r, map);
  return out;
}

TemplateRef ContentLibrary::findTemplate(const std::string& path) const {
  auto it = templates_.find(path);
  if (it == templates_.end()) return {};
  return TemplateRef{Ref<GameObject>(it->second.get()), path};
}

std::vector<std::string> ContentLibrary::templatePaths(const std::string& kind) const {
  std::vector<std::string> out;
  for (auto& [p, k] : templateKinds_)
    if (kind.empty() || k == kind) out.push_back(p);
  return out;
}

std::shared_ptr<Asset> ContentLibrary::findAsset(const std::string& kind, const std::string& name) const {
  auto k = assets_.find(kind);
  if (k == assets_.end()) return nullptr;
  auto it = k->second.find(name);
  return it == k->second.end() ? nullptr : it->second;
}

}  // namespace qv
