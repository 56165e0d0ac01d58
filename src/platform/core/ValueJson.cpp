#include "platform/core/ValueJson.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

namespace {
/// Floats print with the digits a float holds (0.1f reads 0.1, not 0.100000001).
double shortest(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(f));
  return std::strtod(buf, nullptr);
}
}  // namespace

nlohmann::json toJson(const Value& v) {
  using nlohmann::json;
  if (v.isNull()) return nullptr;
  if (v.is<bool>()) return v.as<bool>();
  if (v.is<int32_t>()) return v.as<int32_t>();
  if (v.is<float>()) return shortest(v.as<float>());
  if (v.is<std::string>()) return v.as<std::string>();
  if (v.is<Vec3>()) {
    Vec3 p = v.as<Vec3>();
    return json::array({shortest(p.x), shortest(p.y), shortest(p.z)});
  }
  if (v.is<Quat>()) {
    Vec3 e = v.as<Quat>().eulerAngles();
    return json::array({shortest(e.x), shortest(e.y), shortest(e.z)});
  }
  if (v.is<Color>()) {
    Color c = v.as<Color>();
    return json::array({shortest(c.r), shortest(c.g), shortest(c.b), shortest(c.a)});
  }
  if (v.is<Ref<GameObject>>()) {
    GameObject* o = v.as<Ref<GameObject>>().get();
    return o ? json{{"object", o->name}} : json(nullptr);
  }
  if (v.is<Ref<Component>>()) {
    Component* c = v.as<Ref<Component>>().get();
    return c ? json{{"object", c->name()}, {"component", c->type().name}} : json(nullptr);
  }
  if (v.is<TemplateRef>()) {
    const TemplateRef& t = v.as<TemplateRef>();
    return t ? json{{"template", t.path}} : json(nullptr);
  }
  if (v.is<std::shared_ptr<Asset>>()) {
    const auto& a = v.as<std::shared_ptr<Asset>>();
    return a ? json{{a->assetKind(), a->name}} : json(nullptr);
  }
  if (v.is<ValueList>()) {
    json arr = json::array();
    for (const Value& e : v.as<ValueList>()) arr.push_back(toJson(e));
    return arr;
  }
  return nullptr;
}

}  // namespace qv
