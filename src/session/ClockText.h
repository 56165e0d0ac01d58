#pragma once

#include <string>

namespace qv {

/// Elapsed seconds as "MM:SS": whole minutes, then the remaining seconds
/// rounded (so 59.7 s reads "00:60"), each with at least two digits.
std::string clockText(float seconds);

}  // namespace qv
