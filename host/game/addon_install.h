#pragma once

#include <string>

#include "base/error.h"

namespace host {

// Unpacks the add-on package into root's AddOns folder, keeping the previous add-on as the backup. Only
// "Fernpost/" entries are written; names that could leave the folder and link entries are passed over.
// The package's total inflated size and entry count are capped (gameTimes()); a breach fails the install.
Error fnpInstall(const std::string& root, const std::string& package);

// The temporary folder's name for a moment in Unix nanoseconds: ".fnp_new_" and the number in base 36.
std::string fnpTempName(unsigned long long unixNanos);

}  // namespace host
