// Registers canvases, texts, images and controls with the type registry. The app calls each
// folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::ui {

void registerTypes();

}  // namespace qv::ui
