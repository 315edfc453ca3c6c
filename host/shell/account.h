#pragma once

#include <string>

namespace host {

// Asks the relay for an owner pair code and opens the account page that binds this PC with it; the first
// run greets the user before.
void showAccountLogin(bool first);
// Unbinds the owning account after asking; switching then opens the login for another account.
void accountLogout(bool switchAccount);
// The first-run prompt: once the relay is online and no phone is paired, offers the login, and twice more
// later while still no phone is paired.
void firstRunPrompt();

// A pair code fit for the browser's command line: 1 to 64 of A-Z, a-z, 0-9, "_" and "-".
bool validPairCode(const std::string& code);

}  // namespace host
