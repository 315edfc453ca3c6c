#pragma once

namespace host {

// The program's version, shown in the log, the tray, the uninstall entry and compared by the update check.
inline constexpr const char* kAppVersion = "0.6.17";
// The caption of every message box.
inline constexpr const char* kAppCaption = "Corvane 遠端";

// Message box flags as the system defines them.
inline constexpr unsigned kBoxYesNo = 0x4, kBoxQuestion = 0x20, kBoxInfo = 0x40, kBoxWarning = 0x30,
                          kBoxTopmost = 0x40000;
inline constexpr int kAnswerYes = 6;

}  // namespace host
