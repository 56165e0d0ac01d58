/*
 * Checks an authored level for the structure its play relies on and returns the first problem as
 * text. The start and finish are tested first, with early returns; a second walk then tests mines,
 * lifts, rotating platforms and barriers. Names match by substring and case, so "finish" and
 * "Finish" count but "FINISH" does not.
 */
#include "game/levelrun/LevelTemplate.h"

#include "game/contact/Hazards.h"
#include "platform/animation/Animator.h"
#include "platform/physics/Physics.h"

namespace qv {

std::string validateLevelTemplate(const GameObject& root) {
  if (root.childCount() == 0) return "a level needs its start point as child 0, and it has no children";
  const GameObject* start = root.child(0);
  if (start->name.find("finish") != std::string::npos || start->name.find("Finish") != std::string::npos)
    return "child 0 (\"" + start->name + "\") must be the start point, not the finish";

  bool finish = false;
  // The cast only serves to call the walk; nothing in it changes the level.
  const_cast<GameObject&>(root).forEachDescendant([&](GameObject* o) {
    bool named = o->name.find("finish") != std::string::npos || o->name.find("Finish") != std::string::npos;
    if (!named) return;
    // The trigger must sit on the named object itself; one on a child with another name does not
    // count.
    for (auto& c : o->components())
      if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->isTrigger) finish = true;
  });
  if (!finish) return "a level needs a finish: an object named \"...finish...\" with a trigger collider";

  // The contact rules find their way by names, tags and child indices.
  std::string problem;
  auto hasTrigger = [](GameObject* o) {
    for (auto& c : o->components())
      if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->isTrigger) return true;
    return false;
  };
  const_cast<GameObject&>(root).forEachDescendant([&](GameObject* o) {
    // The walk goes on after a problem is found, so this keeps the first one from being
    // overwritten.
    if (!problem.empty()) return;
    const std::string where = "object \"" + o->name + "\"";
    if (o->getComponent<mine>()) {
      // A mine that is itself child 2 is refused, as the explosion must be a separate object.
      GameObject* p = o->parent();
      if (!hasTrigger(o))
        problem = where + ": a mine needs a trigger collider";
      else if (!p || !p->child(2) || p->child(2) == o)
        problem = where + ": a mine needs its explosion object at child 2 of its parent";
    }
    bool lift = o->name.find("Lift") != std::string::npos && hasTrigger(o);
    if (problem.empty() && lift && !o->getComponent<Animator>())
      problem = where + ": a lift trigger needs an Animator on the same object";
    if (problem.empty() && o->tag == "rotater" && hasTrigger(o) && !o->getComponent<Animator>())
      problem = where + ": a rotating platform (tag rotater) needs an Animator on its trigger object";
    // A barrier with children passes without a collider of its own, so a grouping object is
    // accepted.
    if (problem.empty() && o->name.find("Barrier") != std::string::npos && !o->getComponent<BoxCollider>() &&
        !o->getComponent<MeshCollider>() && o->childCount() == 0)
      problem = where + ": a barrier needs a box or mesh collider";
  });
  return problem;
}

}  // namespace qv
