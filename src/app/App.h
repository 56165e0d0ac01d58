#pragma once

namespace qv {

/// The command line of the executable: play, or run headless from a script.
int runApp(int argc, char** argv);

}  // namespace qv
