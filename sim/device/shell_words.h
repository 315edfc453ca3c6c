#pragma once

#include <string>
#include <vector>

namespace devicesim {

// One simple command of a command line and the operator that joins it to the previous one ("", "&&", "||", ";").
struct ShellStep {
  std::string op;
  std::string text;
};

// Splits a command line at top-level "&&", "||" and ";" (quotes respected).
std::vector<ShellStep> splitSteps(const std::string& line);

// Splits a simple command into words as the device shell does: single quotes are literal, double quotes allow
// backslash escapes, a backslash outside quotes escapes the next character. Redirections ("2>/dev/null",
// "</dev/null", "> file", "2>&1") are dropped.
std::vector<std::string> splitWords(const std::string& text);

}  // namespace devicesim
