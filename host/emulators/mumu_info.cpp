// Reading "MuMuManager info -v all"; kept apart from the refresh that runs it.
#include "base/json.h"
#include "base/strings.h"
#include "emulators/mumu.h"

namespace host {

namespace {

// Reads one record; false when json is not an object or a known member has the wrong type.
bool readMuMuVM(const Json& json, mumuVM& vm) {
  if (!json.is_object()) return false;
  auto text = [&](const char* key, std::string& out) {
    const Json* m = jsonMember(json, key);
    if (!m || m->is_null()) return true;
    if (!m->is_string()) return false;
    out = m->get<std::string>();
    return true;
  };
  auto flag = [&](const char* key, bool& out) {
    const Json* m = jsonMember(json, key);
    if (!m || m->is_null()) return true;
    if (!m->is_boolean()) return false;
    out = m->get<bool>();
    return true;
  };
  auto number = [&](const char* key, int& out) {
    const Json* m = jsonMember(json, key);
    if (!m || m->is_null()) return true;
    if (!m->is_number_integer()) return false;
    out = m->get<int>();
    return true;
  };
  return text("index", vm.Index) && text("name", vm.Name) && flag("is_android_started", vm.AndroidUp) &&
         flag("is_process_started", vm.ProcessUp) && text("adb_host_ip", vm.AdbIP) &&
         number("adb_port", vm.AdbPort) && number("pid", vm.Pid);
}

}  // namespace

std::map<int, mumuVM> parseMuMuInfo(const std::string& text) {
  std::map<int, mumuVM> result;
  auto doc = jsonRead(trimSpace(text));
  if (!doc.ok() || !doc.value.is_object()) return result;
  // An object of records keyed by VM index...
  bool allRecords = !doc.value.empty();
  std::map<int, mumuVM> records;
  for (auto it = doc.value.begin(); it != doc.value.end(); ++it) {
    mumuVM vm;
    if (!readMuMuVM(it.value(), vm)) {
      allRecords = false;
      break;
    }
    if (auto index = parseInt(it.key())) records[int(*index)] = vm;
  }
  if (allRecords && !records.empty()) return records;
  // ...or a single record.
  mumuVM vm;
  if (!readMuMuVM(doc.value, vm)) return result;
  if (auto index = parseInt(vm.Index)) result[int(*index)] = vm;
  return result;
}

int mumuErrcode(std::string_view answer) {
  int errcode = 0;
  if (auto doc = jsonRead(trimSpace(answer)); doc.ok()) jsonField(doc.value, "errcode", errcode);
  return errcode;
}

}  // namespace host
