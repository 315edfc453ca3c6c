#pragma once

#include <string>

#include "base/error.h"

namespace host {

// The scheduled task name exists (schtasks /Query succeeds). Never on a system without schtasks.
bool taskExists(const std::string& name);
// The task "Corvane" or the former "Harbolt" exists.
bool elevTaskExists();
// Creates or replaces the task "Corvane" that starts target elevated at log-on.
Error createElevTask(const std::string& target);
// Runs the task "Corvane", else "Harbolt"; true when schtasks succeeded.
bool runElevTask();
// An elevated run replaces the former task by the new one.
void migrateElevTask(const std::string& target);
// The tray's administrator item: asks for consent, lets an elevated copy make the task, then hands over.
void requestElevation(const std::string& target);
// Called on every start from the install folder; true means this run ends here.
bool elevationStartup(const std::string& target);

}  // namespace host
