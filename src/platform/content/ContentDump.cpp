/*
 * Turns a loaded content library, or the registered component types, into nlohmann JSON. Both
 * entry points go through value(), which maps one reflected value to JSON. For a template or scene
 * the work takes two passes: Places first records where the objects and components sit, then
 * object() and component() write the tree and look references up in that record. The first pass
 * has to finish before the second starts, because a field may refer to an object further on. Each
 * template and each scene gets its own Places, so places are relative to one file.
 */
#include "platform/content/ContentDump.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/animation/AnimationController.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Reflection.h"

namespace qv {

using nlohmann::json;

namespace {

/// The fewest decimal digits that read back as the same float.
json shortest(float f) {
  // Nine significant digits with sign, point and exponent, as in -1.23456789e-38, take 15
  // characters, so 32 bytes leave room for the terminator. For 0.1f the text is "0.1" and the
  // result is the double 0.1; widening the float directly would print as 0.10000000149011612. An
  // infinity or NaN survives the detour too, but nlohmann prints it as null.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  if (ec != std::errc()) return json(static_cast<double>(f));
  *end = '\0';
  // As a double parsed from the short text, the JSON writer prints it short too.
  return json(std::strtod(buf, nullptr));
}

json vec(Vec3 v) {
  return json::array({shortest(v.x), shortest(v.y), shortest(v.z)});
}
json color(Color c) {
  return json::array({shortest(c.r), shortest(c.g), shortest(c.b), shortest(c.a)});
}
json quat(Quat q) {
  return json::array({shortest(q.x), shortest(q.y), shortest(q.z), shortest(q.w)});
}

/// Where each object and component of one file sits, for references.
struct Places {
  // Keyed by address as a const Object*, so objects and components share one map and a lookup must
  // use a pointer of that same base type.
  std::unordered_map<const Object*, std::string> at;

  // Records an object, its components and then its children recursively. A child 2 named "Pages"
  // under "0:Canvas" gets "0:Canvas/2:Pages", and its first component gets that text plus "#0:"
  // and the type name. The index keeps siblings with equal names apart.
  void add(const GameObject& o, const std::string& place) {
    at[&o] = place;
    int i = 0;
    for (const auto& c : o.components()) {
      at[c.get()] = place + "#" + std::to_string(i) + ":" + c->type().name;
      ++i;
    }
    for (int k = 0; k < o.childCount(); ++k) {
      const GameObject* ch = o.child(k);
      add(*ch, place + "/" + std::to_string(k) + ":" + ch->name);
    }
  }
  // An address that add() did not record gives the fixed text instead of an error, so a reference
  // into another file still shows up in the dump as set.
  std::string of(const Object* o) const {
    auto it = at.find(o);
    return it == at.end() ? std::string("<outside the file>") : it->second;
  }
};

// The branch is chosen at compile time from the type the variant holds. The last branch walks its
// value as a list of Values and calls value() again, so a new alternative that is not such a list
// needs a branch of its own before it.
json value(const Value& v, const Places& places) {
  return std::visit(
      [&](const auto& x) -> json {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int32_t> ||
                             std::is_same_v<T, std::string>) {
          return x;
        } else if constexpr (std::is_same_v<T, float>) {
          return shortest(x);
        } else if constexpr (std::is_same_v<T, Vec3>) {
          return vec(x);
        } else if constexpr (std::is_same_v<T, Quat>) {
          return quat(x);
        } else if constexpr (std::is_same_v<T, Color>) {
          return color(x);
        } else if constexpr (std::is_same_v<T, Ref<GameObject>>) {
          // An unset reference becomes null, the same as an empty value. A set one becomes an
          // object with a single key, which tells it apart from a plain text field.
          if (!x) return nullptr;
          return json{{"object", places.of(x.get())}};
        } else if constexpr (std::is_same_v<T, Ref<Component>>) {
          if (!x) return nullptr;
          return json{{"component", places.of(x.get())}};
        } else if constexpr (std::is_same_v<T, TemplateRef>) {
          if (!x) return nullptr;
          return json{{"template", x.path}};
        } else if constexpr (std::is_same_v<T, std::shared_ptr<Asset>>) {
          if (!x) return nullptr;
          return json{{"asset", std::string(x->assetKind()) + ":" + x->name}};
        } else {
          json l = json::array();
          for (const Value& e : x) l.push_back(value(e, places));
          return l;
        }
      },
      v.data);
}

json component(const Component& c, const Places& places) {
  json j = json::object();
  j["type"] = c.type().name;
  j["enabled"] = c.enabled();
  json fields = json::object();
  Component* mc = const_cast<Component*>(&c);  // getters do not change the component
  // Goes from the component's own type up to its bases. A field name already written is skipped,
  // so where a derived type and a base share a name the derived one is dumped.
  for (const TypeInfo* t = &c.type(); t; t = t->base)
    for (const FieldInfo& f : t->fields) {
      // The same filter stands in componentSchema(), and the two must stay equal for a dump and
      // the schema to list the same fields.
      if (f.isStatic || !f.set || !f.get || fields.contains(f.name)) continue;
      fields[f.name] = value(f.get(mc), places);
    }
  j["fields"] = std::move(fields);
  return j;
}

// Recursive over the children. nlohmann sorts the keys of a JSON object, so the order of these
// assignments does not affect the text, while components and children are arrays and keep their
// own order.
json object(const GameObject& o, const Places& places) {
  json j = json::object();
  j["name"] = o.name;
  j["tag"] = o.tag;
  j["active"] = o.activeSelf();
  j["position"] = vec(o.localPosition());
  // Written as x, y, z, w, although content files give the rotation as Euler angles.
  j["rotation"] = quat(o.localRotation());
  j["scale"] = vec(o.localScale());
  json comps = json::array();
  for (const auto& c : o.components()) comps.push_back(component(*c, places));
  j["components"] = std::move(comps);
  json children = json::array();
  for (int k = 0; k < o.childCount(); ++k) children.push_back(object(*o.child(k), places));
  j["children"] = std::move(children);
  return j;
}

// Tries the asset classes in turn; an asset of another class comes out as an empty object, so a
// new class needs a branch here before its values show up in a dump.
json asset(const Asset& a) {
  json j = json::object();
  if (auto* m = dynamic_cast<const Material*>(&a)) {
    j["color"] = color(m->color);
    // The "floats" key comes into being with the first entry, so a material without floats has no
    // such key. The mixer's "parameters" work the same way.
    for (const auto& [k, v] : m->floats) j["floats"][k] = shortest(v);
  } else if (auto* c = dynamic_cast<const AudioClip*>(&a)) {
    j["recipe"] = c->recipe;
    j["length"] = shortest(c->length);
    j["frequency"] = shortest(c->baseFrequency);
  } else if (auto* s = dynamic_cast<const Sprite*>(&a)) {
    // The enum is written as its number, so reordering its values changes the dump even where the
    // content stays the same.
    j["shape"] = static_cast<int>(s->shape);
    j["tint"] = color(s->tint);
    j["icon"] = s->icon;
  } else if (auto* mx = dynamic_cast<const AudioMixer*>(&a)) {
    for (const auto& [k, v] : mx->parameters) j["parameters"][k] = shortest(v);
  } else if (auto* g = dynamic_cast<const AudioMixerGroup*>(&a)) {
    j["mixer"] = g->mixer ? g->mixer->name : "";
    j["volumeParameter"] = g->volumeParameter;
  } else if (auto* an = dynamic_cast<const AnimationController*>(&a)) {
    j["initial"] = an->initial;
    for (const auto& [name, clip] : an->states) {
      json state = {{"length", shortest(clip.length)}, {"loop", clip.loop}, {"tracks", json::array()}};
      for (const AnimationTrack& tr : clip.tracks) {
        json keys = json::array();
        // A key's value is written with three numbers even for an alpha track, where the loader
        // puts the alpha in x: alpha 1 at time 0.5 gives [0.5, [1, 0, 0]].
        for (const Keyframe& k : tr.keys) keys.push_back(json::array({shortest(k.time), vec(k.value)}));
        state["tracks"].push_back({{"property", tr.property}, {"path", tr.path}, {"keys", keys}});
      }
      j["states"][name] = std::move(state);
    }
    j["transitions"] = json::array();
    for (const AnimationTransition& tr : an->transitions)
      j["transitions"].push_back({{"from", tr.from},
                                  {"to", tr.to},
                                  {"trigger", tr.trigger},
                                  {"bool", tr.boolName},
                                  {"value", tr.boolValue},
                                  {"atEnd", tr.atEnd}});
  }
  return j;
}

// Without a default case, a compiler that checks switches over enums can point at a Kind that was
// added but not named here. A value outside the enum falls through to "Void".
const char* kindName(Kind k) {
  switch (k) {
    case Kind::Void:
      return "Void";
    case Kind::Bool:
      return "Bool";
    case Kind::Int:
      return "Int";
    case Kind::Float:
      return "Float";
    case Kind::String:
      return "String";
    case Kind::Vec3:
      return "Vec3";
    case Kind::Quat:
      return "Quat";
    case Kind::Color:
      return "Color";
    case Kind::Object:
      return "Object";
    case Kind::Component:
      return "Component";
    case Kind::Template:
      return "Template";
    case Kind::Asset:
      return "Asset";
    case Kind::List:
      return "List";
    case Kind::Handler:
      return "Handler";
    case Kind::Map:
      return "Map";
    case Kind::Choice:
      return "Choice";
  }
  return "Void";
}

}  // namespace

json dumpContent(const ContentLibrary& lib) {
  json out = json::object();
  json assets = json::object();
  for (const auto& [kind, byName] : lib.allAssets())
    for (const auto& [name, a] : byName) assets[kind][name] = asset(*a);
  out["assets"] = std::move(assets);
  out["settings"] = lib.settings();

  json templates = json::object();
  for (const std::string& path : lib.templatePaths()) {
    TemplateRef t = lib.findTemplate(path);
    Places places;
    // A template has one root, so its place is the bare name, without the index that scene roots
    // carry.
    places.add(*t.root, t.root->name);
    templates[path] = {{"kind", lib.templateKind(path)}, {"root", object(*t.root, places)}};
  }
  out["templates"] = std::move(templates);

  json scenes = json::object();
  for (size_t i = 0; i < lib.buildOrder().size(); ++i) {
    const auto& roots = lib.sceneRoots(static_cast<int>(i));
    Places places;
    // Records the places of all roots before any root is written, since a component under root 0
    // may refer to an object under root 3.
    for (size_t k = 0; k < roots.size(); ++k) places.add(*roots[k], std::to_string(k) + ":" + roots[k]->name);
    json list = json::array();
    for (const auto& r : roots) list.push_back(object(*r, places));
    // Scenes are keyed by name, so the build order itself is not part of the dump.
    scenes[lib.buildOrder()[i]] = std::move(list);
  }
  out["scenes"] = std::move(scenes);
  return out;
}

json componentSchema() {
  json out = json::object();
  // Stays empty: the fresh components below belong to no file, so a reference already set in one
  // would be written as outside the file.
  Places none;
  for (const TypeInfo* t : TypeRegistry::instance().all()) {
    if (!t->factory) continue;
    // Made just to read its defaults, and destroyed at the end of the loop step, after its values
    // have been copied into JSON.
    std::unique_ptr<Component> c = t->factory();
    json fields = json::object();
    for (const TypeInfo* b = t; b; b = b->base)
      for (const FieldInfo& f : b->fields) {
        if (f.isStatic || !f.set || !f.get || fields.contains(f.name)) continue;
        json d = value(f.get(c.get()), none);
        fields[f.name] = {{"kind", kindName(f.type.kind)}, {"default", d}};
        // Goes one level deep: for a list of lists the element is reported as "List".
        if (f.type.kind == Kind::List && f.type.element)
          fields[f.name]["element"] = kindName(f.type.element->kind);
      }
    // Added by hand because "enabled" is not read through the reflected fields. It comes last and
    // would replace a field of that name, just as setField() handles "enabled" before it looks at
    // fields.
    fields["enabled"] = {{"kind", "Bool"}, {"default", c->enabled()}};
    out[t->name] = std::move(fields);
  }
  return out;
}

}  // namespace qv
