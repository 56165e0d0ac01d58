// The one place that knows every folder: it registers each folder's classes
// and the content checks that span folders.
#pragma once

namespace qv {

/// Registers the platform's own component classes (core, render, physics,
/// audio, animation, ui). Safe to call twice.
void registerPlatformTypes();

/// Registers every component and static class of the game (the platform's
/// included) and the checks the content loader runs on level and car
/// templates. Safe to call twice.
void registerGameTypes();

}  // namespace qv
