/*
 * Plays the remote side for the add-on update and error report tests, with replies set by the test
 * and requests kept for it to inspect. Requests may be served while the test thread calls the
 * setters and getters, so the mutex guards the strings and lists, and the counters and report
 * status are atomic. The helpers at the end build matching data: make the package first, then a
 * manifest from the same bytes, and give both to the server.
 */
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "crypto/sha256.h"
#include "net/http.h"
#include "net/server_fixture.h"
#include "support/request_body.h"
#include "support/zip_writer.h"

namespace host::test {

// The maker's web host and the relay in one loopback server: manifests, the package (requests counted) and
// POST "/api/adderr" answered with a status the test sets (bodies kept).
class GameServer {
 public:
  GameServer() : server_([this](net::Response& w, net::Request& r) { serve(w, r); }) {}

  std::string base() const { return server_.url(""); }
  std::string url(const std::string& path) const { return server_.url(path); }

  // Both manifests are replaced at once: leaving out beta clears it, and an empty manifest is
  // answered with 404.
  void setManifest(const std::string& body, const std::string& beta = "") {
    std::lock_guard lock(mu_);
    manifest_ = body;
    beta_ = beta;
  }
  void setPackage(const std::string& bytes) {
    std::lock_guard lock(mu_);
    package_ = bytes;
  }
  void setReportStatus(int status) { reportStatus_ = status; }

  int packageRequests() const { return packageRequests_; }
  int manifestRequests() const { return manifestRequests_; }
  std::vector<std::string> reports() const {
    std::lock_guard lock(mu_);
    return reports_;
  }
  std::vector<std::string> reportPaths() const {
    std::lock_guard lock(mu_);
    return reportPaths_;
  }

 private:
  void serve(net::Response& w, net::Request& r) {
    const std::string& path = r.path();
    std::unique_lock lock(mu_);
    if (path == "/web/fnp/fnp.json" || path == "/web/fnp/fnp-beta.json") {
      // Requests answered with 404 are counted too.
      ++manifestRequests_;
      std::string body = path == "/web/fnp/fnp.json" ? manifest_ : beta_;
      // The body was copied under the lock, so the reply can be written without holding up the
      // test's own calls.
      lock.unlock();
      if (body.empty()) return net::replyText(w, 404, "404 page not found");
      net::reply(w, 200, "application/json", body);
    } else if (path == "/pkg.zip") {
      ++packageRequests_;
      std::string body = package_;
      lock.unlock();
      net::reply(w, 200, "application/zip", body);
    } else if (path.size() >= 12 && path.substr(path.size() - 11) == "/api/adderr" && r.method() == "POST") {
      // Reading the body waits for the client, so it happens unlocked. Some prefix before
      // "/api/adderr" is required: the bare path has 11 characters, falls short of 12 and gets
      // 404.
      lock.unlock();
      std::string body = readWholeBody(r);
      lock.lock();
      // Body and path are added under one lock, so the same index in both lists means the same
      // request. A report is kept even when the status set by the test refuses it.
      reports_.push_back(body);
      reportPaths_.push_back(path + " " + r.header("Content-Type").value_or("") + " " +
                             r.header("Authorization").value_or(""));
      lock.unlock();
      net::replyText(w, reportStatus_, "stored");
    } else {
      lock.unlock();
      net::replyText(w, 404, "404 page not found");
    }
  }

  mutable std::mutex mu_;
  std::string manifest_, beta_, package_;
  std::vector<std::string> reports_, reportPaths_;
  std::atomic<int> packageRequests_{0}, manifestRequests_{0}, reportStatus_{200};
  net::TestServer server_;  // last: stops serving before the members above go
};

// The add-on's table of contents for a version, a package holding it, and the manifest offering that package.
inline std::string fnpToc(const std::string& version) { return "## Version: " + version + "\n"; }
inline std::string fnpPackage(const std::string& version) {
  return zipArchive({{"Fernpost/Fernpost.toc", fnpToc(version)}, {"Fernpost/core.lua", "-- " + version, true}});
}
// The hash is taken from bytes, so setPackage must be given exactly the same ones for the download
// to match.
inline std::string fnpManifestFor(const GameServer& server, const std::string& version, const std::string& bytes,
                                  const std::string& notes = "notes") {
  return jsonWrite(Json{{"version", version},
                        {"url", server.url("/pkg.zip")},
                        {"sha256", crypto::toHex(crypto::sha256(bytes).value)},
                        {"notes", notes}});
}

}  // namespace host::test
