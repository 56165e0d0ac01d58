// quorvel: the game's executable. Parses the command line and hands over
// to the game; everything else lives in the library.
#include <cstdio>

#include "app/App.h"

int main(int argc, char** argv) {
  // runApp reports its own errors; this is the last line of defence, should
  // reporting one fail in turn.
  try {
    return qv::runApp(argc, argv);
  } catch (...) {
    std::fputs("quorvel: stopped by an unexpected error\n", stderr);
    return 70;
  }
}
