/*
 * The address is fixed when the program is built.
 */
#include "shell/account_site.h"

namespace host {

std::string accountSite() { return CORVANE_ACCOUNT_SITE; }

}  // namespace host
