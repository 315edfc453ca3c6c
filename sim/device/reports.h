#pragma once

#include <string>
#include <vector>

namespace devicesim {

struct Device;

// Texts of the device's system services, shaped like Android's own reports.
std::string inputMethodReport(const Device& device);
std::string windowReport(const Device& device);
std::string recentTasksReport(const Device& device);
// getprop: one property's value, or every property in "[key]: [value]" lines when key is empty.
std::string propertyReport(const Device& device, const std::string& key);

}  // namespace devicesim
