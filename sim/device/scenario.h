#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "device/world.h"

namespace devicesim {

// The device set used when no scenario file is given: two LDPlayer instances (one running), one MuMu VM and
// one USB phone.
nlohmann::json defaultScenario();

// Fills the world from a scenario. Emulators that the scenario marks as running are returned in *running;
// they are powered on once the installation folders exist. Empty error on success.
std::string loadScenario(const nlohmann::json& scenario, World& world, std::vector<Device*>* running);

// Applies the changeable fields of a device ("state", "clipboard", "ime", "fg", "connect_output", "recover",
// "attached", "recents", "stream", "server_lines", "encoders"). Empty error on success.
std::string applyDeviceFields(const nlohmann::json& fields, Device& device);

}  // namespace devicesim
