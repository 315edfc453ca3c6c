#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win32/handle_pipe.h"
#include "platform/win32/os_error.h"
#include "platform/win32/owned_handle.h"
#include "platform/win32/utf16.h"

namespace host::platform {

namespace {

using win32::HandlePipeEnd;
using win32::osError;
using win32::OwnedHandle;

// Exit status of a child ended by kill().
constexpr UINT killedStatus = 1;

class WinProcess : public Process {
 public:
  WinProcess(OwnedHandle process, OwnedHandle job, DWORD pid, std::unique_ptr<HandlePipeEnd> in,
             std::unique_ptr<HandlePipeEnd> out, std::unique_ptr<HandlePipeEnd> err)
      : process_(std::move(process)),
        job_(std::move(job)),
        pid_(pid),
        in_(std::move(in)),
        out_(std::move(out)),
        err_(std::move(err)) {}

  int pid() const override { return static_cast<int>(pid_); }
  PipeEnd* stdinPipe() override { return in_.get(); }
  PipeEnd* stdoutPipe() override { return out_.get(); }
  PipeEnd* stderrPipe() override { return err_.get(); }

  // The process handle stays open while this object lives, so the id cannot pass to another process.
  void kill() override {
    if (job_) TerminateJobObject(job_.get(), killedStatus);
    TerminateProcess(process_.get(), killedStatus);
  }

  Result<int> wait() override {
    if (WaitForSingleObject(process_.get(), INFINITE) == WAIT_FAILED) {
      return fail<int>(osError("wait", GetLastError()));
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return fail<int>(osError("wait", GetLastError()));
    return {static_cast<int>(code), Error()};
  }

 private:
  OwnedHandle process_;
  OwnedHandle job_;  // the child's process tree, when asked for; closing it does not end the tree
  const DWORD pid_;
  std::unique_ptr<HandlePipeEnd> in_, out_, err_;
};

// Held from the moment the child's handles become inheritable until they are closed again, so that no other
// child started by the host meanwhile picks them up (where the handle list is not honoured).
std::mutex spawnMu;

// The handles the child receives as its standard input, output and error; all inheritable and closed in the
// host once the child has them.
struct ChildHandles {
  std::vector<OwnedHandle> owned;
  HANDLE in = nullptr, out = nullptr, err = nullptr;

  Error adopt(OwnedHandle h, HANDLE ChildHandles::*slot) {
    if (!SetHandleInformation(h.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      return osError("start: inheritable handle", GetLastError());
    }
    this->*slot = h.get();
    owned.push_back(std::move(h));
    return Error();
  }

  // The distinct handles, as PROC_THREAD_ATTRIBUTE_HANDLE_LIST wants them (no duplicates, no nulls).
  std::vector<HANDLE> distinct() const {
    std::vector<HANDLE> list;
    for (const auto& h : owned) {
      if (std::find(list.begin(), list.end(), h.get()) == list.end()) list.push_back(h.get());
    }
    return list;
  }
};

Result<OwnedHandle> openNul(DWORD access) {
  HANDLE h = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail<OwnedHandle>(osError("start: open NUL", GetLastError()));
  return {OwnedHandle(h), Error()};
}

// A copy of one of the host's own standard handles for the child; nothing when the host has none (a GUI
// program started without a console).
Result<OwnedHandle> duplicateStd(DWORD which) {
  HANDLE own = GetStdHandle(which);
  if (!OwnedHandle::valid(own)) return {OwnedHandle(), Error()};
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return {OwnedHandle(), Error()};
  }
  return {OwnedHandle(copy), Error()};
}

// The attribute list that limits inheritance to the child's own handles.
class HandleListAttribute {
 public:
  explicit HandleListAttribute(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    if (handles_.empty()) return;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    initialized_ = true;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return;
    }
    list_ = list;
  }
  ~HandleListAttribute() {
    if (initialized_) DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()));
  }
  HandleListAttribute(const HandleListAttribute&) = delete;
  HandleListAttribute& operator=(const HandleListAttribute&) = delete;

  // Null when the system did not accept it.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> buffer_;
  bool initialized_ = false;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The program's full path for the raw command line case, where CreateProcessW does not search by itself.
Result<std::wstring> searchProgram(const std::string& program) {
  std::wstring name = win32::toWide(program);
  std::vector<wchar_t> buf(MAX_PATH);
  while (true) {
    DWORD n = SearchPathW(nullptr, name.c_str(), L".exe", static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    if (n == 0) return fail<std::wstring>(osError("start " + program, GetLastError()));
    if (n < buf.size()) return {std::wstring(buf.data(), n), Error()};
    buf.resize(n + 1);
  }
}

}  // namespace

Result<std::unique_ptr<Process>> startProcess(const ProcessSpec& cmd) {
  using Started = std::unique_ptr<Process>;
  if (cmd.program.empty() && !cmd.rawCommandLine) return fail<Started>(Error("start: no program given"));

  std::wstring applicationName;
  if (cmd.rawCommandLine && !cmd.program.empty()) {
    auto found = searchProgram(cmd.program);
    if (!found.ok()) return fail<Started>(found.err);
    applicationName = found.value;
  }
  std::wstring commandLine =
      win32::toWide(cmd.rawCommandLine ? *cmd.rawCommandLine : windowsCommandLine(cmd.program, cmd.args));
  std::wstring workDir = win32::toWide(cmd.workDir);

  std::lock_guard spawnLock(spawnMu);
  ChildHandles child;
  std::unique_ptr<HandlePipeEnd> in, out, err;

  if (cmd.stdinPipe) {
    auto pipe = win32::makePipe();
    if (!pipe.ok()) return fail<Started>(pipe.err);
    if (auto e = child.adopt(std::move(pipe.value.readEnd), &ChildHandles::in)) return fail<Started>(e);
    in = std::make_unique<HandlePipeEnd>(std::move(pipe.value.writeEnd));
  } else {
    auto nul = openNul(GENERIC_READ);
    if (!nul.ok()) return fail<Started>(nul.err);
    if (auto e = child.adopt(std::move(nul.value), &ChildHandles::in)) return fail<Started>(e);
  }

  switch (cmd.output) {
    case OutputMode::Discard: {
      auto nul = openNul(GENERIC_WRITE);
      if (!nul.ok()) return fail<Started>(nul.err);
      if (auto e = child.adopt(std::move(nul.value), &ChildHandles::out)) return fail<Started>(e);
      child.err = child.out;
      break;
    }
    case OutputMode::Separate: {
      auto outPipe = win32::makePipe();
      if (!outPipe.ok()) return fail<Started>(outPipe.err);
      auto errPipe = win32::makePipe();
      if (!errPipe.ok()) return fail<Started>(errPipe.err);
      if (auto e = child.adopt(std::move(outPipe.value.writeEnd), &ChildHandles::out)) return fail<Started>(e);
      if (auto e = child.adopt(std::move(errPipe.value.writeEnd), &ChildHandles::err)) return fail<Started>(e);
      out = std::make_unique<HandlePipeEnd>(std::move(outPipe.value.readEnd));
      err = std::make_unique<HandlePipeEnd>(std::move(errPipe.value.readEnd));
      break;
    }
    case OutputMode::Combined: {
      // One pipe behind both handles keeps the order in which the child wrote.
      auto pipe = win32::makePipe();
      if (!pipe.ok()) return fail<Started>(pipe.err);
      if (auto e = child.adopt(std::move(pipe.value.writeEnd), &ChildHandles::out)) return fail<Started>(e);
      child.err = child.out;
      out = std::make_unique<HandlePipeEnd>(std::move(pipe.value.readEnd));
      break;
    }
    case OutputMode::ErrorOnly: {
      auto nul = openNul(GENERIC_WRITE);
      if (!nul.ok()) return fail<Started>(nul.err);
      if (auto e = child.adopt(std::move(nul.value), &ChildHandles::out)) return fail<Started>(e);
      auto errPipe = win32::makePipe();
      if (!errPipe.ok()) return fail<Started>(errPipe.err);
      if (auto e = child.adopt(std::move(errPipe.value.writeEnd), &ChildHandles::err)) return fail<Started>(e);
      err = std::make_unique<HandlePipeEnd>(std::move(errPipe.value.readEnd));
      break;
    }
    case OutputMode::OutputOnly: {
      auto nul = openNul(GENERIC_WRITE);
      if (!nul.ok()) return fail<Started>(nul.err);
      if (auto e = child.adopt(std::move(nul.value), &ChildHandles::err)) return fail<Started>(e);
      auto outPipe = win32::makePipe();
      if (!outPipe.ok()) return fail<Started>(outPipe.err);
      if (auto e = child.adopt(std::move(outPipe.value.writeEnd), &ChildHandles::out)) return fail<Started>(e);
      out = std::make_unique<HandlePipeEnd>(std::move(outPipe.value.readEnd));
      break;
    }
    case OutputMode::Inherit: {
      auto stdOut = duplicateStd(STD_OUTPUT_HANDLE);
      auto stdErr = duplicateStd(STD_ERROR_HANDLE);
      if (stdOut.value) {
        if (auto e = child.adopt(std::move(stdOut.value), &ChildHandles::out)) return fail<Started>(e);
      }
      if (stdErr.value) {
        if (auto e = child.adopt(std::move(stdErr.value), &ChildHandles::err)) return fail<Started>(e);
      }
      break;
    }
  }

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = child.in;
  info.StartupInfo.hStdOutput = child.out;
  info.StartupInfo.hStdError = child.err;
  DWORD flags = cmd.killTree || cmd.endWithHost ? CREATE_SUSPENDED : 0;
  if (!cmd.visibleWindow) {
    info.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    info.StartupInfo.wShowWindow = SW_HIDE;
    flags |= CREATE_NO_WINDOW;
  }

  HandleListAttribute handleList(child.distinct());
  PROCESS_INFORMATION started{};
  auto create = [&](bool withHandleList) {
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());  // CreateProcessW may write into it
    line.push_back(L'\0');
    DWORD createFlags = flags;
    info.StartupInfo.cb = sizeof(STARTUPINFOW);
    info.lpAttributeList = nullptr;
    if (withHandleList) {
      createFlags |= EXTENDED_STARTUPINFO_PRESENT;
      info.StartupInfo.cb = sizeof(STARTUPINFOEXW);
      info.lpAttributeList = handleList.get();
    }
    return CreateProcessW(applicationName.empty() ? nullptr : applicationName.c_str(), line.data(), nullptr,
                          nullptr, TRUE, createFlags, nullptr, workDir.empty() ? nullptr : workDir.c_str(),
                          &info.StartupInfo, &started);
  };
  BOOL ok = FALSE;
  DWORD code = 0;
  if (handleList.get()) {
    ok = create(true);
    code = ok ? 0 : GetLastError();
  }
  // Without the list (a system that refuses it), spawnMu alone keeps the handles from other children.
  if (!ok && (!handleList.get() || code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED)) {
    ok = create(false);
    code = ok ? 0 : GetLastError();
  }
  if (!ok) {
    std::string name = cmd.program.empty() ? *cmd.rawCommandLine : cmd.program;
    return fail<Started>(osError("start " + name, code));
  }
  OwnedHandle process(started.hProcess);
  OwnedHandle thread(started.hThread);
  OwnedHandle job;
  if (cmd.killTree) {
    // The child starts suspended so that it cannot start a grandchild before it is in the job.
    job = OwnedHandle(CreateJobObjectW(nullptr, nullptr));
    if (!job || !AssignProcessToJobObject(job.get(), process.get())) {
      DWORD jobErr = GetLastError();
      TerminateProcess(process.get(), killedStatus);
      return fail<Started>(osError("start " + cmd.program + ": job", jobErr));
    }
  }
  auto made = std::make_unique<WinProcess>(std::move(process), std::move(job), started.dwProcessId, std::move(in),
                                           std::move(out), std::move(err));
  if (cmd.endWithHost) tieToUs(made.get());
  if (flags & CREATE_SUSPENDED) ResumeThread(thread.get());
  return {std::move(made), Error()};
}

}  // namespace host::platform
