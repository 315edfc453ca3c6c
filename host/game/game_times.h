#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The waits, limits and addresses of the game add-on's upkeep and error reports in one place, so tests can
// shorten and redirect them; the defaults are the product's.
struct gameTiming {
  std::chrono::milliseconds firstCheck{90000};      // from server start to the first add-on check
  std::chrono::milliseconds checkEvery{600000};     // between add-on checks
  std::chrono::milliseconds reloadWatch{15000};     // a pending reload is dropped this soon after the game ends
  std::chrono::milliseconds reportEvery{180000};    // between passes of the error reports
  std::chrono::milliseconds manifestLimit{20000};   // the whole manifest request
  std::chrono::milliseconds packageLimit{180000};   // the whole package download
  std::chrono::milliseconds reportLimit{60000};     // one error report post; a silent relay must not stall them
  std::uint64_t packageMax = 64ull << 20;           // package bytes read; the rest is not read
  std::uint64_t unpackMax = 256ull << 20;           // bytes inflated from one package
  std::size_t entriesMax = 10000;                   // entries in one package
  std::string manifestBase;                         // scheme and host of the manifests, no trailing slash
  std::vector<std::string> scanFolders;             // folders whose "_*_" children may be game roots
};

// The process-wide settings; tests replace them before they start the loops.
gameTiming& gameTimes();

}  // namespace host
