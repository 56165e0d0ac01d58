// Deep copies of object trees, with references inside the tree remapped to
// the copy. Spawning a template and building a scene both go through here.
#pragma once

#include <memory>
#include <unordered_map>

#include "platform/core/GameObject.h"

namespace qv {

/// Original object or component -> its copy.
using CloneMap = std::unordered_map<const Object*, Object*>;

/// Copies `src` and its descendants (components included) without waking them.
/// Fills `map`; call remapReferences once every tree of the batch is copied.
std::unique_ptr<GameObject> cloneTree(const GameObject& src, CloneMap& map);
/// Points every reflected reference of the copies that targets an original
/// in `map` at that original's copy.
void remapReferences(GameObject& copyRoot, const CloneMap& map);

}  // namespace qv
