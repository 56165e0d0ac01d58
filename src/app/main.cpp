// quorvel: the game's executable. Parses the command line and hands over
// to the game; everything else lives in the library.
#include "game/App.h"

int main(int argc, char** argv) {
  return qv::runApp(argc, argv);
}
