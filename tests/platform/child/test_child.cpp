// A small program the process tests start as a child: it does one thing its first argument names, the same
// way on every system, so the tests need no shell commands that differ between systems.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

void writeOut(std::FILE* f, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

std::string envValue(const char* name) {
#ifdef _WIN32
  // The environment block in UTF-16, so that non-ASCII values come through whole.
  wchar_t wideName[256];
  MultiByteToWideChar(CP_UTF8, 0, name, -1, wideName, 256);
  const wchar_t* value = _wgetenv(wideName);
  if (!value) return "<unset>";
  char buf[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, buf, sizeof buf, nullptr, nullptr);
  return n > 0 ? std::string(buf, static_cast<size_t>(n - 1)) : std::string();
#else
  const char* value = std::getenv(name);
  return value ? value : "<unset>";
#endif
}

// The descriptors this process was started with, beyond the listing's own.
std::string openDescriptors() {
#ifdef _WIN32
  return "unsupported";
#else
  std::string list;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return "unsupported";
  int own = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (std::atoi(entry->d_name) == own) continue;
    if (!list.empty()) list += ' ';
    list += entry->d_name;
  }
  closedir(dir);
  return list;
#endif
}

// Whether a handle value (Windows) or descriptor number (elsewhere) came from the parent. An inherited
// handle keeps its value and its inherit flag; handles this process opened itself do not carry the flag.
bool isInherited(const char* value) {
#ifdef _WIN32
  DWORD flags = 0;
  auto handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(value, nullptr, 0)));
  return GetHandleInformation(handle, &flags) != 0 && (flags & HANDLE_FLAG_INHERIT) != 0;
#else
  return fcntl(std::atoi(value), F_GETFD) != -1;
#endif
}

std::string currentDirectory() {
#ifdef _WIN32
  wchar_t wide[1024];
  DWORD n = GetCurrentDirectoryW(1024, wide);
  char buf[4096];
  int len = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), buf, sizeof buf, nullptr, nullptr);
  return std::string(buf, static_cast<size_t>(len > 0 ? len : 0));
#else
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
#endif
}

// Starts this program again as "sleep MS", sharing our standard output: a grandchild that keeps the pipe open.
bool startSleeper(const char* self, const char* ms) {
#ifdef _WIN32
  wchar_t path[MAX_PATH];
  if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) return false;
  std::wstring line = L"\"" + std::wstring(path) + L"\" sleep ";
  for (const char* c = ms; *c; ++c) line += static_cast<wchar_t>(*c);
  STARTUPINFOW info{};
  info.cb = sizeof info;
  info.dwFlags = STARTF_USESTDHANDLES;
  info.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  info.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  info.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(path, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &info, &started)) return false;
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return true;
#else
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execl(self, self, "sleep", ms, static_cast<char*>(nullptr));
    _exit(127);
  }
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Byte for byte, without line-end translation.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  if (argc < 2) return 64;
  std::string command = argv[1];
  if (command == "args") {
    for (int i = 2; i < argc; ++i) writeOut(stdout, std::string("[") + argv[i] + "]\n");
    return 0;
  }
  if (command == "cat") {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) std::fwrite(buf, 1, n, stdout);
    return 0;
  }
  if (command == "interleave" && argc > 2) {
    int lines = std::atoi(argv[2]);
    for (int i = 1; i <= lines; ++i) writeOut(i % 2 ? stdout : stderr, (i % 2 ? "out " : "err ") + std::to_string(i) + "\n");
    return 0;
  }
  if (command == "flood" && argc > 2) {
    // Standard error first and more than a pipe holds: a reader that drains only standard output stalls us.
    std::string block(1024 * 1024, 'e');
    std::fwrite(block.data(), 1, block.size(), stderr);
    std::fflush(stderr);
    std::string out(static_cast<size_t>(std::atoi(argv[2])), 'o');
    writeOut(stdout, out);
    return 0;
  }
  if (command == "sleep" && argc > 2) {
    writeOut(stdout, "sleeping\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return 0;
  }
  if (command == "spawn-sleeper" && argc > 2) {
    if (!startSleeper(argv[0], argv[2])) return 70;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return 0;
  }
  if (command == "exit" && argc > 2) return std::atoi(argv[2]);
  if (command == "env" && argc > 2) {
    writeOut(stdout, envValue(argv[2]));
    return 0;
  }
  if (command == "cwd") {
    writeOut(stdout, currentDirectory());
    return 0;
  }
  if (command == "fds") {
    writeOut(stdout, openDescriptors());
    return 0;
  }
  if (command == "inherited" && argc > 2) {
    writeOut(stdout, isInherited(argv[2]) ? "inherited" : "not inherited");
    return 0;
  }
  return 64;
}
