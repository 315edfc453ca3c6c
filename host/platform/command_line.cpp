#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace host::platform {

namespace {

// The program name is parsed differently from the arguments: everything up to the next quote when it starts
// with one, else up to the first blank; backslashes are never special. File names cannot contain quotes.
void appendProgram(std::string& line, std::string_view program) {
  bool needsQuotes = program.empty() || program.find_first_of(" \t") != std::string_view::npos;
  if (needsQuotes) line += '"';
  for (char c : program) {
    if (c != '"') line += c;
  }
  if (needsQuotes) line += '"';
}

// An argument in the form the MS C runtime and CommandLineToArgvW read back unchanged: inside quotes, 2n
// backslashes before a quote stand for n backslashes, 2n+1 for n backslashes and a literal quote; backslashes
// anywhere else are literal.
void appendArgument(std::string& line, std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    line += arg;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += c;
  }
  // Doubled so that they do not escape the closing quote.
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args) {
  std::string line;
  appendProgram(line, program);
  for (const auto& arg : args) {
    line += ' ';
    appendArgument(line, arg);
  }
  return line;
}

}  // namespace host::platform
