#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/http.h"

namespace host {

// The only folders offered for transfer, by label. Device side: fixed.
const std::map<std::string, std::string>& phoneDirs();
// PC side, built on each call from the user's home folder; empty when the home folder is unknown.
std::map<std::string, std::string> deskDirs();
// Where uploads from the phone land: Downloads\Corvane under the home folder; empty when it is unknown.
std::string uploadDir();

// One file offered for fetching.
struct fileItem {
  std::string Dir;
  std::string Name;
  std::int64_t Size = 0;
};

// The items of a device folder listing: lines of a size, a blank and a name.
std::vector<fileItem> parsePhoneListing(const std::string& label, const std::string& output);

// "/api/push?i=N&name=F": the body becomes F in the device's Download folder.
void handlePush(net::Response& w, net::Request& r);
// "/api/upload?name=F": the body becomes a new file in the upload folder on the PC.
void handleUpload(net::Response& w, net::Request& r);
// "/api/files?desk=1" or "/api/files?i=N": the files of the two PC or the two device folders.
void handleFiles(net::Response& w, net::Request& r);
// "/api/pull?name=F&dir=L&desk=1" or "...&i=N": one of those files.
void handlePull(net::Response& w, net::Request& r);

}  // namespace host
