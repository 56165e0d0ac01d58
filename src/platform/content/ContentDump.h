// A canonical, deterministic text form of everything the content library
// loaded: assets, every template and every scene, as object trees with their
// components and every authored field's value after loading. Two loads that
// build the same objects give the same dump however their files are written
// (templates used or copied out, colours as "#RRGGBB" or as numbers), so a
// rewrite of the content can be checked against a dump taken before it.
//
// Floats are written shortest-round-trip (the fewest digits that read back
// as the same 32-bit float); references name their target by its place in
// the file ("0:Canvas/2:Pages"), components by object place, index and type.
#pragma once

#include <nlohmann/json.hpp>

namespace qv {

class ContentLibrary;

/// {"assets": {KIND: {NAME: ...}}, "templates": {PATH: {"kind", "root"}},
///  "scenes": {NAME: [OBJECT, ...]}} of a loaded library.
nlohmann::json dumpContent(const ContentLibrary& lib);

/// Every component type that content can add, with each authored field's
/// value kind and the value a fresh component holds:
/// {TYPE: {FIELD: {"kind": "Float"|"Color"|..., "default": VALUE}}}. The
/// content formatter reads it to leave out values equal to the default.
nlohmann::json componentSchema();

}  // namespace qv
