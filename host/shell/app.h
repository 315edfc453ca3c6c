#pragma once

#include <functional>

namespace host {

// Hands the process to the application shell. False for a development run (-dev, or a program file without
// a release name): the caller then starts the server itself. True once the shell has done the whole job of
// the process.
bool runApp(const std::function<void()>& startServer);

}  // namespace host
