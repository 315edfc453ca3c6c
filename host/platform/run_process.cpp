#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/process.h"

namespace host::platform {

namespace {

// Reads a pipe to its end.
std::string readAll(PipeEnd* pipe) {
  std::string data;
  if (!pipe) return data;
  char buf[4096];
  while (true) {
    auto got = pipe->read(buf, sizeof buf);
    if (!got.ok() || got.value == 0) break;
    data.append(buf, got.value);
  }
  return data;
}

// Shared between the run and the context's callback, which may fire on the timer thread at any moment.
struct KillSwitch {
  std::mutex mu;
  std::shared_ptr<Process> process;
  bool finished = false;
  bool fired = false;

  void fire() {
    std::lock_guard lock(mu);
    if (finished) return;
    fired = true;
    process->kill();
  }

  // True when the child was killed for the context.
  bool finish() {
    std::lock_guard lock(mu);
    finished = true;
    return fired;
  }
};

}  // namespace

Result<RunOutput> runProcess(const ContextPtr& ctx, const ProcessSpec& cmd) {
  auto started = startProcess(cmd);
  if (!started.ok()) return fail<RunOutput>(started.err);
  auto killSwitch = std::make_shared<KillSwitch>();
  killSwitch->process = std::shared_ptr<Process>(std::move(started.value));
  Process& process = *killSwitch->process;
  if (PipeEnd* in = process.stdinPipe()) in->close();

  auto hook = ctx->onDone([killSwitch] { killSwitch->fire(); });

  RunOutput result;
  // Standard error is read alongside so that neither pipe fills up and stalls the child.
  std::jthread errReader;  // joined on every path, also when reading fails
  if (process.stderrPipe()) errReader = std::jthread([&] { result.err = readAll(process.stderrPipe()); });
  result.out = readAll(process.stdoutPipe());
  if (errReader.joinable()) errReader.join();
  auto status = process.wait();

  ctx->removeOnDone(hook);
  result.timedOut = killSwitch->finish();
  if (!status.ok()) return fail<RunOutput>(status.err);
  result.exitStatus = status.value;
  return {std::move(result), Error()};
}

Error runOutcome(const RunOutput& run, std::string_view name) {
  if (run.timedOut) return Error(std::string(name) + ": killed, no answer in time");
  if (run.exitStatus != 0) return Error("exit status " + std::to_string(run.exitStatus));
  return Error();
}

Result<RunOutput> runProcess(const ProcessSpec& cmd, std::optional<std::chrono::milliseconds> timeout) {
  if (!timeout) return runProcess(Context::background(), cmd);
  return runProcess(Context::withTimeout(Context::background(), *timeout), cmd);
}

}  // namespace host::platform
