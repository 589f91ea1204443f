// Saves "Save.dat" once, as the program does when it closes, for tests that
// need the save in a process of its own (killed half way, or run as another
// user):  save_dat_writer <folder> <fill character> <text size>
// Writes "S" to its output as the save begins and "E" once it has ended.
// Exits 0 when the save returned true, 1 when it returned false.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "LargeSavedBuffers.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const SavedBuffers buffers = LargeSavedBuffers(argv[2][0], std::strtoul(argv[3], nullptr, 10));
  (void)!::write(1, "S", 1);
  const bool saved = SaveSavedBuffersFile(argv[1], buffers);
  (void)!::write(1, "E", 1);
  return saved ? 0 : 1;
}
