// Go to target once, in a process of its own: a test gives it an X display larger than the shared test
// display. Prints "result: " and the message (nothing after it on success).
#include <cstdio>
#include <string>

#include "game/go_target.h"

int main(int argc, char** argv) {
  std::string result = host::game::goTarget(argc > 1 ? argv[1] : "");
  std::printf("result: %s\n", result.c_str());
  return 0;
}
