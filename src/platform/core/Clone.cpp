/*
 * Copies object trees in two passes. cloneTree duplicates objects and components and records each
 * original with its copy in the map; remapReferences then walks a copied tree and redirects
 * references through that map. The map must be complete first, since a reference may target an
 * object copied later.
 */
#include "platform/core/Clone.h"

namespace qv {

std::unique_ptr<GameObject> cloneTree(const GameObject& src, CloneMap& map) {
  auto copy = std::make_unique<GameObject>(src.name);
  copy->tag = src.tag;
  copy->setActive(src.activeSelf());
  copy->setLocalPosition(src.localPosition());
  copy->setLocalRotation(src.localRotation());
  copy->setLocalScale(src.localScale());
  map[&src] = copy.get();
  for (const auto& c : src.components()) {
    Component* cc = copy->addComponent(c->clone());
    map[c.get()] = cc;
  }
  for (int i = 0; i < src.childCount(); ++i) {
    copy->adopt(cloneTree(*src.child(i), map));
  }
  return copy;
}

static bool remapValue(Value& v, const CloneMap& map) {
  if (v.is<Ref<GameObject>>()) {
    GameObject* o = v.as<Ref<GameObject>>().get();
    auto it = o ? map.find(o) : map.end();
    // A null reference, or one to something outside the copied trees, stays as it is.
    if (it == map.end()) return false;
    v = Value(Ref<GameObject>(static_cast<GameObject*>(it->second)));
    return true;
  }
  if (v.is<Ref<Component>>()) {
    Component* c = v.as<Ref<Component>>().get();
    auto it = c ? map.find(c) : map.end();
    if (it == map.end()) return false;
    v = Value(Ref<Component>(static_cast<Component*>(it->second)));
    return true;
  }
  if (v.is<ValueList>()) {
    ValueList l = v.as<ValueList>();
    bool any = false;
    // The recursive call stands before || so that one changed element does not stop the later ones
    // from being remapped.
    for (auto& e : l) any = remapValue(e, map) || any;
    if (any) v = Value(std::move(l));
    return any;
  }
  return false;
}

static bool mayHoldReference(const TypeDesc& d) {
  switch (d.kind) {
    case Kind::Object:
    case Kind::Component:
    case Kind::List:
    case Kind::Handler:
      return true;
    default:
      return false;
  }
}

void remapReferences(GameObject& root, const CloneMap& map) {
  root.forEachDescendant([&](GameObject* obj) {
    for (const auto& c : obj->components()) {
      for (const TypeInfo* t = &c->type(); t; t = t->base) {
        for (const FieldInfo& f : t->fields) {
          if (f.isStatic || !f.set || !mayHoldReference(f.type)) continue;
          Value v = f.get(c.get());
          // Written back only after a change, so setters do not run for untouched fields.
          if (remapValue(v, map)) f.set(c.get(), v);
        }
      }
    }
  });
}

}  // namespace qv
