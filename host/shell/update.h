#pragma once

#include <string_view>

namespace host {

// Version text a is newer than b: each read as three numbers (digits accumulate, a dot ends a number, other
// characters are skipped, a fourth number is ignored) and compared in order.
bool newer(std::string_view a, std::string_view b);

// One check of the manifest; a newer, verified executable replaces the running one, is started, and this
// process ends.
void checkUpdate();

// Runs checkUpdate after the first wait and then after each period, for ever.
void updateLoop();

}  // namespace host
