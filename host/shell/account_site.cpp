#include "shell/uninstall_entry.h"

namespace host {

std::string accountSite() { return CORVANE_ACCOUNT_SITE; }

}  // namespace host
