#pragma once

#include <string>

namespace host {

// The vendor's account web site (a build setting): the product page, the account page, the game add-on.
std::string accountSite();

}  // namespace host
