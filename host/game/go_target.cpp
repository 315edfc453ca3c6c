#include "game/go_target.h"

namespace host::game {

// Reading the marker pixels comes with the screen pixel reader; until then no target can be found.
std::string goTarget(std::string_view) { return "讀不到畫面"; }

}  // namespace host::game
