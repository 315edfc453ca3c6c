#pragma once

namespace host {

// Ends every other running copy of the host (either product name), sparing this process.
void endOtherCopies();

}  // namespace host
