#pragma once

namespace qv {

/// Registers every component class of the platform with the type registry,
/// so content files can name them.
void registerPlatformTypes();

}  // namespace qv
