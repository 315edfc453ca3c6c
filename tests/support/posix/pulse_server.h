#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/strings.h"
#include "platform/process.h"
#include "platform/system.h"

namespace host::test {

// A sound server of its own for one suite: a private socket, anonymous clients, one null sink (the default)
// at the rate and channel count asked for, HOME and XDG_RUNTIME_DIR in a temporary folder. Ended and removed
// when the object goes away.
class PulseServer {
 public:
  static std::unique_ptr<PulseServer> start(int rate, int channels, std::string* error) {
    if (platform::findOnPath("pulseaudio").empty() || platform::findOnPath("pactl").empty()) {
      *error = "pulseaudio and pactl are not installed";
      return nullptr;
    }
    std::unique_ptr<PulseServer> s(new PulseServer());
    auto folder = platform::createTempFile("pulse");
    s->dir_ = folder.value + ".d";
    platform::removeFile(folder.value);
    std::filesystem::create_directories(s->dir_);
    s->server_ = "unix:" + s->dir_ + "/native";
    platform::ProcessSpec cmd;
    cmd.program = "env";
    cmd.args = {"HOME=" + s->dir_, "XDG_RUNTIME_DIR=" + s->dir_, "pulseaudio", "-n", "--daemonize=no",
                "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=no", "--high-priority=no",
                "--load=module-native-protocol-unix auth-anonymous=1 socket=" + s->dir_ + "/native",
                "--load=" + sinkModule("speakers", rate, channels)};
    cmd.output = platform::OutputMode::Discard;
    cmd.endWithHost = true;
    auto started = platform::startProcess(cmd);
    if (!started.ok()) {
      *error = started.err.text();
      return nullptr;
    }
    s->daemon_ = std::move(started.value);
    for (int i = 0; i < 200; ++i) {
      if (s->pactl({"info"}).exitStatus == 0) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *error = "pulseaudio did not answer";
    return nullptr;
  }

  ~PulseServer() {
    if (daemon_) {
      daemon_->kill();
      daemon_->wait();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The value of PULSE_SERVER that reaches this server.
  const std::string& server() const { return server_; }
  const std::string& dir() const { return dir_; }

  platform::RunOutput pactl(const std::vector<std::string>& args) const {
    platform::ProcessSpec cmd;
    cmd.program = "env";
    cmd.args = {"PULSE_SERVER=" + server_, "pactl"};
    cmd.args.insert(cmd.args.end(), args.begin(), args.end());
    cmd.output = platform::OutputMode::Separate;  // warnings stay out of the listings
    auto run = platform::runProcess(cmd, std::chrono::seconds(10));
    return run.ok() ? run.value : platform::RunOutput{};
  }

  // A further null sink made the default, so that captures and players use it.
  bool useNewSink(const std::string& name, int rate, int channels) const {
    std::vector<std::string> load = {"load-module"};
    for (const auto& word : split(sinkModule(name, rate, channels), ' ')) load.push_back(word);
    return pactl(load).exitStatus == 0 && pactl({"set-default-sink", name}).exitStatus == 0;
  }

  // Whether each process's streams are muted, from the server's own listing (a process with several
  // streams counts as muted when any is).
  std::map<std::uint32_t, bool> mutedByPid() const {
    std::map<std::uint32_t, bool> out;
    for (const auto& input : sinkInputs()) out[input.pid] = out[input.pid] || input.muted;
    return out;
  }
  std::optional<bool> muted(std::uint32_t pid) const {
    auto all = mutedByPid();
    auto it = all.find(pid);
    if (it == all.end()) return std::nullopt;
    return it->second;
  }
  // Mutes or unmutes every stream of a process, as the user would in a mixer.
  bool setMute(std::uint32_t pid, bool mute) const {
    bool any = false;
    for (const auto& input : sinkInputs()) {
      if (input.pid != pid) continue;
      any = pactl({"set-sink-input-mute", std::to_string(input.index), mute ? "1" : "0"}).exitStatus == 0;
    }
    return any;
  }
  // Waits until a process has a stream on the server.
  bool waitStream(std::uint32_t pid) const {
    for (int i = 0; i < 200; ++i) {
      if (muted(pid)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  PulseServer() = default;

  struct SinkInput {
    int index = 0;
    std::uint32_t pid = 0;
    bool muted = false;
  };
  std::vector<SinkInput> sinkInputs() const {
    std::vector<SinkInput> out;
    auto doc = jsonRead(pactl({"--format=json", "list", "sink-inputs"}).out);
    if (!doc.ok() || !doc.value.is_array()) return out;
    for (const auto& j : doc.value) {
      SinkInput input;
      input.index = j.value("index", -1);
      input.muted = j.value("mute", false);
      auto pid = parseInt(j["properties"].value("application.process.id", ""));
      if (input.index < 0 || !pid) continue;
      input.pid = std::uint32_t(*pid);
      out.push_back(input);
    }
    return out;
  }

  static std::string sinkModule(const std::string& name, int rate, int channels) {
    return "module-null-sink sink_name=" + name + " rate=" + std::to_string(rate) +
           " channels=" + std::to_string(channels);
  }

  std::string dir_;
  std::string server_;
  std::unique_ptr<platform::Process> daemon_;
};

// A fixture base that gives its suite one sound server at 48000 Hz stereo, in pulse_, and points the host's
// sound client (PULSE_SERVER) at it; startPulse() in SetUp is false (skip) when it could not start.
template <class Base>
class WithPulse : public Base {
 protected:
  static void SetUpTestSuite() { pulse_ = PulseServer::start(48000, 2, &skipReason_); }
  static void TearDownTestSuite() { pulse_.reset(); }
  bool startPulse() {
    if (!pulse_) return false;
    platform::setEnv("PULSE_SERVER", pulse_->server());
    return true;
  }

  inline static std::unique_ptr<PulseServer> pulse_;
  inline static std::string skipReason_;
};

}  // namespace host::test
