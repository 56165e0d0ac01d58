// Device services of the browser build.
#pragma once

namespace qv {

/// A short vibration where the browser can (phones); nothing elsewhere.
void vibrateDevice();

}  // namespace qv
