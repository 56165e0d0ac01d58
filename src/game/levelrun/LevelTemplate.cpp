#include "game/levelrun/LevelTemplate.h"

#include "platform/physics/Physics.h"

namespace qv {

std::string validateLevelTemplate(const GameObject& root) {
  if (root.childCount() == 0) return "a level needs its start point as child 0, and it has no children";
  const GameObject* start = root.child(0);
  if (start->name.find("finish") != std::string::npos || start->name.find("Finish") != std::string::npos)
    return "child 0 (\"" + start->name + "\") must be the start point, not the finish";

  bool finish = false;
  const_cast<GameObject&>(root).forEachDescendant([&](GameObject* o) {
    bool named = o->name.find("finish") != std::string::npos || o->name.find("Finish") != std::string::npos;
    if (!named) return;
    for (auto& c : o->components())
      if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->isTrigger) finish = true;
  });
  if (!finish) return "a level needs a finish: an object named \"...finish...\" with a trigger collider";
  return "";
}

}  // namespace qv
