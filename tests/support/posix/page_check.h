#pragma once

#include <string>
#include <vector>

#include "base/json.h"

namespace host::test {

// Why headless Chromium cannot be driven here (node, /usr/bin/chromium or tests/browser/node_modules
// missing), or "" when it can.
std::string browserMissing();

// One step of tests/browser/page_check.js, as a person at the browser would take it.
namespace step {
Json open(const std::string& url);
Json click(const std::string& buttonText);
Json fill(const std::string& selector, const std::string& value);
Json waitText(const std::string& text);
Json text(const std::string& selector);  // its visible text goes to PageRun::texts
}  // namespace step

// What the driver reported after opening url and taking the steps in order.
struct PageRun {
  bool ok = false;
  std::string error;                      // the failed step's error, or why the driver gave no report
  int failedStep = -1;
  std::string url;                        // where the browser ended up
  std::vector<std::string> texts;         // from the "text" steps, in order
  std::vector<std::string> scriptErrors;  // the page's uncaught script errors
  std::string pageText;                   // the page's text when a step failed
  std::string report;                     // the driver's whole output, for failure messages
};

PageRun runPage(const std::string& url, const std::vector<Json>& steps);

}  // namespace host::test
