#include <cstdio>

// The window backend is not part of this build yet: say so instead of pretending to run.
int main() {
  std::fputs("veyla: this build has no window backend yet; run the tests with scripts/test\n",
             stderr);
  return 1;
}
