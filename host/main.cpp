/*
 * Passes the command line to hostMain, whose result becomes the exit code.
 */
#include "core/entry.h"
#include "platform/system.h"

int main(int argc, char** argv) { return host::hostMain(host::platform::commandLineArgs(argc, argv)); }
