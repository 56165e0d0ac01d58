#pragma once

namespace qv {

/// Registers the follow cameras, the camera rig, the selector and the bonnet camera.
void registerCameraTypes();

}  // namespace qv
