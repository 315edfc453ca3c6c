#include "core/options.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <variant>

#include "base/strings.h"

#ifndef CORVANE_DEV_TOOLS
// The tools folder when the build defines none; the Options constructor makes it the default of
// tools.
#define CORVANE_DEV_TOOLS "tools"
#endif

namespace host {

namespace {

using Target = std::variant<bool Options::*, std::string Options::*, int Options::*>;

// One row of the table. target names the member of Options that receives the value, and the
// alternative it holds is also the option's type.
struct OptionDef {
  const char* name;
  Target target;
  const char* help;
};

// Kept in name order: the usage text lists them so.
const std::vector<OptionDef>& optionTable() {
  static const std::vector<OptionDef> table = {
      {"adbport", &Options::adbport, "自己的 adb server 埠（不要用 5037，免得跟雷電的打架）"},
      {"bitrate", &Options::bitrate, "位元率"},
      {"dev", &Options::dev, "開發模式：不安裝、不顯示小圖示"},
      {"devices", &Options::devices, "雷電 index:adb位址，逗號分隔（M1 只開放測試那台）"},
      {"elevate-setup", &Options::elevateSetup, "內部用：以管理員身分建立最高權限開機排程"},
      {"enc-report", &Options::encReport, "列出每個顯示卡編碼器能不能用、顏色對不對（寫進紀錄檔）"},
      {"ldpath", &Options::ldpath, "雷電安裝資料夾"},
      {"listen", &Options::listen, "手機連進來的位址"},
      {"maxconns", &Options::maxconns, "最多同時幾條 HTTP 連線（含 WebSocket）；超過的回 503"},
      {"maxfps", &Options::maxfps, "最高幀數"},
      {"name", &Options::name, "這台電腦在手機上顯示的名字"},
      {"nopower", &Options::nopower, "測試用：不准開機、關機、重開模擬器"},
      {"only", &Options::only, "只開放這些 index（逗號分隔；空白＝全部）。測試期間只准動 7"},
      {"relay", &Options::relay, "雲端中繼網址；空白＝不連外網（正式版 Harbolt.exe 自動用 defaultRelay）"},
      {"relaycfg", &Options::relaycfg, "中繼設定檔（存 hostId/secret）；預設在工具資料夾旁"},
      {"reqthreads", &Options::reqthreads, "處理一般 HTTP 請求的執行緒上限；多的排隊等"},
      {"tools", &Options::tools, "adb.exe 與 scrcpy-server 所在資料夾"},
      {"uninstall", &Options::uninstall, "解除安裝"},
      {"uninstall-confirmed", &Options::uninstallConfirmed, "內部用：已經問過確定"},
  };
  return table;
}

// Null for an unknown name; parseOptions then still accepts h and help, which have no row.
const OptionDef* findOption(std::string_view name) {
  for (const auto& def : optionTable())
    if (name == def.name) return &def;
  return nullptr;
}

bool isSwitch(const OptionDef& def) { return std::holds_alternative<bool Options::*>(def.target); }

// Only these spellings count: "yes" or "on" gives nullopt, which makes the command line bad.
std::optional<bool> parseBool(std::string_view v) {
  for (const char* t : {"1", "t", "T", "true", "TRUE", "True"})
    if (v == t) return true;
  for (const char* f : {"0", "f", "F", "false", "FALSE", "False"})
    if (v == f) return false;
  return std::nullopt;
}

// Sets the option; false when the value does not parse.
bool assign(Options& opts, const OptionDef& def, std::string_view value) {
  if (auto* b = std::get_if<bool Options::*>(&def.target)) {
    auto v = parseBool(value);
    if (!v) return false;
    // Reads as opts.*(*b), because get_if gives a pointer to the stored member pointer.
    opts.**b = *v;
  } else if (auto* s = std::get_if<std::string Options::*>(&def.target)) {
    opts.**s = std::string(value);
  } else {
    auto v = parseInt(value);
    // Refuses what an int cannot hold, such as 3000000000, which the cast below would change.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return false;
    opts.*std::get<int Options::*>(def.target) = int(*v);
  }
  return true;
}

OptionParse bad(std::string problem) { return {OptionParse::Outcome::Bad, std::move(problem)}; }

}  // namespace

Options::Options() : tools(CORVANE_DEV_TOOLS) {}

Options& options() {
  static Options opts;
  return opts;
}

OptionParse parseOptions(Options& opts, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // first non-option ends the options
    std::string_view body = arg.substr(1);
    // One dash or two mean the same: "-dev" and "--dev" both leave "dev".
    if (body[0] == '-') {
      body.remove_prefix(1);
      if (body.empty()) break;  // "--"
    }
    // Refuses "---x" and "-=5", which leave no usable name.
    if (body.empty() || body[0] == '-' || body[0] == '=') return bad(fmt::format("bad flag syntax: {}", arg));
    std::string_view name = body, value;
    bool hasValue = false;
    // Splits at the first equals sign, so "-relay=a=b" has the value "a=b". "-name=" has an empty
    // value, which differs from having none and does not take the next argument.
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      hasValue = true;
    }
    const OptionDef* def = findOption(name);
    if (!def) {
      if (name == "h" || name == "help") return {OptionParse::Outcome::Help, {}};
      return bad(fmt::format("flag provided but not defined: -{}", name));
    }
    if (!hasValue) {
      // A switch does not take the next argument: "-dev false" turns dev on and parsing stops at
      // "false". It takes "-dev=false" to turn it off.
      if (isSwitch(*def)) {
        value = "true";
      } else {
        if (i + 1 >= args.size()) return bad(fmt::format("flag needs an argument: -{}", name));
        // Taken as it stands, even with a dash in front; moving i on keeps the loop from reading
        // it as an option.
        value = args[++i];
      }
    }
    if (!assign(opts, *def, value))
      return bad(fmt::format("invalid value \"{}\" for flag -{}: parse error", value, name));
    // Recorded only once the value is accepted. This is how a default is told from the same value
    // given by the user.
    opts.given.insert(std::string(name));
  }
  return {};
}

std::string usageText(const std::string& program) {
  // A fresh object, since options() may already hold values parsed before the problem was met.
  const Options defaults;
  std::string out = fmt::format("Usage of {}:\n", program);
  for (const auto& def : optionTable()) {
    if (auto* s = std::get_if<std::string Options::*>(&def.target)) {
      out += fmt::format("  -{} string\n    \t{}", def.name, def.help);
      if (!(defaults.**s).empty()) out += fmt::format(" (default \"{}\")", defaults.**s);
    } else if (auto* n = std::get_if<int Options::*>(&def.target)) {
      out += fmt::format("  -{} int\n    \t{} (default {})", def.name, def.help, defaults.**n);
    } else {
      out += fmt::format("  -{} switch\n    \t{} (default off)", def.name, def.help);
    }
    out += "\n";
  }
  return out;
}

void parseCommandLineOrExit(const std::vector<std::string>& args, const std::string& program) {
  OptionParse parsed = parseOptions(options(), args);
  if (parsed.outcome == OptionParse::Outcome::Ok) return;
  if (parsed.outcome == OptionParse::Outcome::Bad) std::fprintf(stderr, "%s\n", parsed.problem.c_str());
  std::string usage = usageText(program);
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  std::exit(parsed.outcome == OptionParse::Outcome::Help ? 0 : 2);
}

}  // namespace host
