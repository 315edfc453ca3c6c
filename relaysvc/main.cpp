/*
 * Passes the command-line arguments, without the program name, to relayMain.
 */
#include "relay_main.h"

int main(int argc, char** argv) { return relay::relayMain(std::vector<std::string>(argv + 1, argv + argc)); }
