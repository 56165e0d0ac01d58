#pragma once

namespace qv {

/// Registers every component and static class of the game and the checks
/// the content loader runs on level and car templates. Safe to call twice.
void registerGameTypes();

}  // namespace qv
