#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "device/file_system.h"

namespace devicesim {

class ScreenServer;

enum class DeviceKind { Phone, Emulator };

struct RecentTask {
  int id = 0;
  std::string pkg;
  int uid = 10100;
  bool intentOnly = false;  // listed with I=<pkg>/<activity> instead of A=<uid>:<pkg>
};

// One simulated Android target. Every field is guarded by World::mu.
struct Device {
  DeviceKind kind = DeviceKind::Phone;
  std::string serial;  // USB serial, or the address an emulator is reached at
  int port = 0;        // emulators: the ADB port
  std::string listenIp = "127.0.0.1";
  std::string model;
  std::string product;
  std::string deviceCode;
  std::string manufacturer;
  int api = 33;
  int width = 1080;
  int height = 2400;

  // The ADB link as the server sees it.
  std::string state = "device";  // device, offline, unauthorized
  bool attached = false;         // listed by "adb devices"
  bool powered = true;           // emulators: the instance runs
  bool adbOpen = true;           // emulators: local ADB connections are accepted
  bool recover = true;           // "reconnect offline" or a new connect brings an offline link back
  int transportId = 0;
  std::string connectOutput;     // when set, every connect answers this text

  // Android-side state.
  std::string clipboard;
  bool ime = false;
  std::string fg = "com.android.launcher3";
  std::vector<RecentTask> recents;
  std::vector<std::string> packages;
  std::vector<std::string> encoders;     // video encoders the device offers
  std::vector<std::string> serverLines;  // printed by every screen server at start
  std::string streamMode = "normal";     // normal, stall, no_socket
  // Command names (first word of a shell: or exec: command) that, while listed, never answer.
  std::vector<std::string> hang;
  FileSystem fs;

  // What happened, for the introspection endpoints.
  std::vector<nlohmann::json> controlLog;
  std::vector<nlohmann::json> pushes;
  std::vector<std::string> installed;
  std::vector<std::string> forceStopped;
  std::vector<int> removedTasks;
  std::vector<std::string> broadcasts;
  std::vector<std::string> shellCommands;
  int killAllCount = 0;
  std::vector<nlohmann::json> serverStarts;  // arguments of every screen server started

  std::vector<ScreenServer*> servers;  // running screen servers

  bool isEmulator() const { return kind == DeviceKind::Emulator; }
  // Whether the device answers on its ADB link right now.
  bool online() const { return attached && state == "device" && powered; }
  std::string release() const;
  // Devices from Android 7 (API 24) on speak shell protocol v2; the scenario may say otherwise.
  std::optional<bool> shellV2Override;
  bool shellV2() const { return shellV2Override.value_or(api >= 24); }
  // Whether a shell: or exec: command hangs right now.
  bool hangs(const std::string& command) const;
};

}  // namespace devicesim
