/*
 * Gives the programs their own path, UTF-8 arguments and untranslated output, through the
 * wide-character API on Windows and through /proc and argv elsewhere.
 */
#include "standins/program_env.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace devicesim::standin {

#ifdef _WIN32

namespace {

std::string toUtf8(const wchar_t* text) {
  // With length -1 the count includes the terminating null: "ab" gives 3 and the string gets 2
  // characters. A size of 1 is empty text and 0 a failure; both return an empty string.
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

std::string selfPath() {
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf) - 1));
  buf[n] = 0;
  return toUtf8(buf);
}

std::vector<std::string> utf8Arguments(int, char**) {
  int count = 0;
  // The wide command line is parsed again because argv on Windows may not be UTF-8. Index 0, the
  // program name, is skipped.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 1; i < count; ++i) out.push_back(toUtf8(wide[i]));
  LocalFree(wide);
  return out;
}

void useBinaryOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

#else

std::string selfPath() {
  char buf[4096];
  // readlink adds no terminating null, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("adb");
}

std::vector<std::string> utf8Arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

void useBinaryOutput() {}

#endif

}  // namespace devicesim::standin
