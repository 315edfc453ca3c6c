#include "posix/postgres_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/system.h"
#include "free_port.h"

namespace fs = std::filesystem;

namespace host::test {

namespace {

constexpr const char* kBinDir = "/usr/lib/postgresql/15/bin/";
constexpr const char* kRole = "corvane";
constexpr unsigned kNobody = 65534;

bool asRoot() { return ::geteuid() == 0; }

std::string randomText() {
  std::random_device rd;
  std::string out;
  static const char letters[] = "abcdefghijkmnpqrstuvwxyz23456789";
  for (int i = 0; i < 20; ++i) out += letters[rd() % (sizeof letters - 1)];
  return out;
}

// The folder and what is in it belong to the server's user.
void handOver(const std::string& path) {
  if (asRoot() && ::chown(path.c_str(), kNobody, kNobody) != 0) return;
}

std::string failed(const std::string& what, const platform::RunOutput& run) {
  return what + " (status " + std::to_string(run.exitStatus) + "): " + run.out.substr(0, 2000);
}

}  // namespace

std::string PostgresServer::bin(const char* name) const { return std::string(kBinDir) + name; }

platform::ProcessSpec PostgresServer::asServerUser(std::string program, std::vector<std::string> args) const {
  platform::ProcessSpec spec;
  spec.workDir = folder_;
  if (!asRoot()) {
    spec.program = std::move(program);
    spec.args = std::move(args);
    return spec;
  }
  // setpriv changes the user and then runs the program in its own place (the same process, so the same pid);
  // the parent-death signal is set again after the change, which cleared it.
  spec.program = "setpriv";
  spec.args = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody), "--clear-groups",
               "--pdeathsig", "KILL", "--", std::move(program)};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  return spec;
}

std::unique_ptr<PostgresServer> PostgresServer::start(std::string* error) {
  std::unique_ptr<PostgresServer> s(new PostgresServer());
  auto file = platform::createTempFile("pgtest");
  if (!file.ok()) {
    *error = "temporary folder: " + file.err.text();
    return nullptr;
  }
  s->folder_ = file.value + ".d";
  platform::removeFile(file.value);
  std::error_code ec;
  fs::create_directories(s->folder_, ec);
  fs::permissions(s->folder_, fs::perms::owner_all, ec);
  handOver(s->folder_);
  s->data_ = s->folder_ + "/data";
  s->password_ = randomText();
  const std::string pwfile = s->folder_ + "/pw";
  if (platform::writeFile(pwfile, s->password_ + "\n")) {
    *error = "cannot write " + pwfile;
    return nullptr;
  }
  handOver(pwfile);
  auto spec = s->asServerUser(s->bin("initdb"),
                              {"-D", s->data_, "-U", kRole, "--pwfile=" + pwfile, "--auth-host=scram-sha-256",
                               "--auth-local=trust", "-E", "UTF8", "--locale=C", "--no-sync"});
  spec.output = platform::OutputMode::Combined;
  auto init = platform::runProcess(spec, std::chrono::seconds(120));
  platform::removeFile(pwfile);
  if (!init.ok() || init.value.exitStatus != 0) {
    *error = init.ok() ? failed("initdb", init.value) : "initdb: " + init.err.text();
    return nullptr;
  }
  s->port_ = freeLoopbackPort();
  if (!s->launch(error)) return nullptr;
  return s;
}

bool PostgresServer::launch(std::string* error) {
  auto spec = asServerUser(bin("postgres"), {"-D", data_, "-p", std::to_string(port_), "-k", folder_, "-c",
                                             "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c",
                                             "synchronous_commit=off", "-c", "max_connections=300"});
  spec.output = platform::OutputMode::Discard;
  spec.endWithHost = true;
  auto started = platform::startProcess(spec);
  if (!started.ok()) {
    *error = "postgres: " + started.err.text();
    return false;
  }
  postgres_ = std::move(started.value);
  for (int i = 0; i < 300; ++i) {
    auto ready = platform::runProcess({.program = bin("pg_isready"),
                                       .args = {"-q", "-h", folder_, "-p", std::to_string(port_)},
                                       .output = platform::OutputMode::Discard},
                                      std::chrono::seconds(5));
    if (ready.ok() && ready.value.exitStatus == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  *error = "postgres did not come up on port " + std::to_string(port_);
  postgres_->kill();
  postgres_->wait();
  postgres_.reset();
  return false;
}

bool PostgresServer::stop() {
  if (!postgres_) return true;
  auto spec = asServerUser(bin("pg_ctl"), {"stop", "-D", data_, "-m", "fast", "-w", "-t", "30"});
  spec.output = platform::OutputMode::Discard;
  auto run = platform::runProcess(spec, std::chrono::seconds(40));
  const bool stopped = run.ok() && run.value.exitStatus == 0;
  if (!stopped) postgres_->kill();
  postgres_->wait();
  postgres_.reset();
  return stopped;
}

bool PostgresServer::resume(std::string* error) { return postgres_ || launch(error); }

PostgresServer::~PostgresServer() {
  stop();
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

std::string PostgresServer::urlWithPassword(const std::string& name, const std::string& password) const {
  return std::string("postgresql://") + kRole + ":" + password + "@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

std::string PostgresServer::freshDatabase(std::string* error) {
  const std::string name = "t_" + std::to_string(++databases_);
  auto run = platform::runProcess({.program = bin("psql"),
                                   .args = {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", folder_, "-p",
                                            std::to_string(port_), "-U", kRole, "-d", "postgres", "-c",
                                            "CREATE DATABASE " + name},
                                   .output = platform::OutputMode::Combined},
                                  std::chrono::seconds(60));
  if (!run.ok() || run.value.exitStatus != 0) {
    *error = run.ok() ? failed("CREATE DATABASE", run.value) : "psql: " + run.err.text();
    return "";
  }
  return url(name);
}

}  // namespace host::test
