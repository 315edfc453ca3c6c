#include "base/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/system.h"

namespace host {

namespace {

std::mutex logMu;
std::FILE* logFile = nullptr;  // null: standard error

std::string timeOfDay() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // std::localtime shares one buffer; callers hold logMu, the only user in the process.
  if (std::tm* t = std::localtime(&now)) local = *t;
  return fmt::format("{:02}:{:02}:{:02} ", local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

void logLine(std::string_view text) {
  std::lock_guard lock(logMu);
  std::string line = timeOfDay();
  line.append(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::FILE* out = logFile ? logFile : stderr;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

void logFatal(std::string_view text) {
  logLine(text);
  // Static destructors must not run while request and session threads still use the objects they destroy.
  std::fflush(nullptr);
  std::_Exit(1);
}

Error setLogFile(const std::string& path) {
  std::FILE* f = platform::openFile(path, "ab");
  if (!f) return Error("open " + path + ": cannot open for appending");
  std::lock_guard lock(logMu);
  if (logFile) std::fclose(logFile);
  logFile = f;
  return {};
}

void setLogToStderr() {
  std::lock_guard lock(logMu);
  if (logFile) std::fclose(logFile);
  logFile = nullptr;
}

}  // namespace host
