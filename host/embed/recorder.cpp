// A stand-in for a system program or a carried tool: it records how it was called and exits with the code a
// rule gives. With CORVANE_RECORDER_DIR set, each call appends one JSON line {"prog":NAME,"args":[...]} to
// calls.jsonl in that folder, and exits.json there may hold rules [{"prog":P,"has":TEXT,"code":N}]: the first
// rule whose prog is this program's name (empty: any) and whose text is one of the arguments (empty: any)
// gives the exit code; no rule matching exits 0. Without the variable it does nothing and exits 0.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  // The wide command line: the ANSI one loses every character outside the code page.
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, s.data(), bytes, nullptr, nullptr);
    out.push_back(s);
  }
  LocalFree(wide);
  return out;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

std::string programName(const std::string& path) {
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  if (name.size() > 4 && (name.substr(name.size() - 4) == ".exe" || name.substr(name.size() - 4) == ".EXE"))
    name.resize(name.size() - 4);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = std::getenv("CORVANE_RECORDER_DIR");
  if (!dir || !*dir) return 0;
  std::string folder = dir;
  std::vector<std::string> args = arguments(argc, argv);
  std::string prog = programName(args.empty() ? std::string() : args[0]);
  if (!args.empty()) args.erase(args.begin());

  nlohmann::json line = {{"prog", prog}, {"args", args}};
  if (std::FILE* f = std::fopen((folder + "/calls.jsonl").c_str(), "ab")) {
    std::string text = line.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  std::ifstream rulesFile(folder + "/exits.json");
  if (!rulesFile) return 0;
  std::stringstream text;
  text << rulesFile.rdbuf();
  auto rules = nlohmann::json::parse(text.str(), nullptr, false);
  if (!rules.is_array()) return 0;
  for (const auto& rule : rules) {
    std::string p = rule.value("prog", ""), has = rule.value("has", "");
    if (!p.empty() && p != prog) continue;
    bool found = has.empty();
    for (const auto& a : args) found = found || a == has;
    if (found) return rule.value("code", 0);
  }
  return 0;
}
