#include "net/http_exchange.h"

#include <winsock2.h>

#include "base/strings.h"
#include "net/body_file.h"
#include "net/win32/winhttp_handle.h"
#include "platform/win32/utf16.h"

namespace host::net::detail {

namespace {

using platform::win32::toUtf8;
using platform::win32::toWide;

// One request on its own session, read through WinHTTP: the system's certificate store, proxy settings and
// TLS versions. Redirects are left to the shared rule, so WinHTTP's own following is off. Before each wait its
// time-outs are set to what is left of the call's deadline or to the idle limit, whichever ends first.
class WinHttpResponse final : public HttpResponse {
 public:
  WinHttpResponse(Deadline deadline, std::optional<std::chrono::milliseconds> idle) : deadline_(deadline), idle_(idle) {}

  Error open(const HttpCall& call, const Url& url) {
    session_ = openWinHttpSession();
    if (!session_) return Error(winHttpFailure("open", GetLastError()));
    // Synchronous calls report on the calling thread, before they return.
    WinHttpSetStatusCallback(session_.get(), &noteSecureFailure, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
    auto port = parseInt(url.port);
    connect_ = WinHttpHandle(WinHttpConnect(session_.get(), toWide(url.host).c_str(),
                                            static_cast<INTERNET_PORT>(port.value_or(0)), 0));
    if (!connect_) return Error(winHttpFailure("connect", GetLastError()));
    request_ = WinHttpHandle(WinHttpOpenRequest(connect_.get(), toWide(call.method).c_str(), toWide(url.target).c_str(),
                                                nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                url.secure() ? WINHTTP_FLAG_SECURE : 0));
    if (!request_) return Error(winHttpFailure("request", GetLastError()));
    WinHttpResponse* self = this;
    WinHttpSetOption(request_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &self, sizeof self);
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request_.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    // Each call has its own session, so a kept-alive connection would only linger.
    DWORD noKeepAlive = WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &noKeepAlive, sizeof noKeepAlive);

    std::wstring headers;
    for (const auto& [name, value] : call.headers) headers += toWide(name + ": " + value + "\r\n");
    if (!limitWait()) return Error("timed out");
    if (Error err = call.bodyFile.empty() ? send(headers, call.body) : sendFile(headers, call.bodyFile)) return err;
    if (!limitWait()) return Error("timed out");
    if (!WinHttpReceiveResponse(request_.get(), nullptr)) return failure("read", GetLastError());

    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return Error(winHttpFailure("read", GetLastError()));
    head_.status = static_cast<int>(status);
    readHeaders();
    if (auto length = head_.header("Content-Length")) {
      auto n = parseInt(trimSpace(*length));
      if (n && *n >= 0) head_.contentLength = static_cast<std::uint64_t>(*n);
    }
    return Error();
  }

  const HttpHead& head() const override { return head_; }

  Error send(const std::wstring& headers, const std::string& body) {
    if (!WinHttpSendRequest(request_.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1),
                            body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
                            static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0))
      return failure("write", GetLastError());
    return Error();
  }

  // The body streamed from a file in pieces, so a body of any size costs one buffer.
  Error sendFile(std::wstring headers, const std::string& path) {
    auto body = BodyFile::open(path);
    if (!body.ok()) return body.err;
    const std::uint64_t size = body.value->size();
    // The total length is a 32-bit count; a longer body announces its length itself.
    DWORD total = static_cast<DWORD>(size);
    if (size > MAXDWORD) {
      headers += toWide("Content-Length: " + std::to_string(size) + "\r\n");
      total = WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH;
    }
    if (!WinHttpSendRequest(request_.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, total, 0))
      return failure("write", GetLastError());
    while (true) {
      auto piece = body.value->next();
      if (!piece.ok()) return piece.err;
      if (piece.value.empty()) return Error();
      if (!limitWait()) return Error("timed out");
      DWORD written = 0;
      if (!WinHttpWriteData(request_.get(), piece.value.data(), static_cast<DWORD>(piece.value.size()), &written))
        return failure("write", GetLastError());
    }
  }

  Result<size_t> read(char* buf, size_t n) override {
    if (n == 0) return {0, {}};
    if (!limitWait()) return fail<size_t>(Error("timed out"));
    DWORD ready = 0;
    if (!WinHttpQueryDataAvailable(request_.get(), &ready)) return fail<size_t>(failure("read", GetLastError()));
    if (ready == 0) return {0, {}};  // the end of the body
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>({n, ready, 1u << 30}));
    if (!WinHttpReadData(request_.get(), buf, want, &got)) return fail<size_t>(failure("read", GetLastError()));
    return {got, {}};
  }

 private:
  // Sets the time-outs of the wait that comes next; false once the call's deadline has passed.
  bool limitWait() { return applyDeadline(request_.get(), stepDeadline(deadline_, idle_)); }

  Error failure(const char* step, DWORD code) {
    if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT) return waitExpired(deadline_, idle_);
    return Error(winHttpFailure(step, code, secureFlags_));
  }

  // Keeps what was wrong with the server's certificate, for the error that follows.
  static void CALLBACK noteSecureFailure(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length) {
    if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context && info && length >= sizeof(DWORD))
      reinterpret_cast<WinHttpResponse*>(context)->secureFlags_ = *static_cast<DWORD*>(info);
  }

  void readHeaders() {
    DWORD size = 0;
    WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return;
    std::wstring raw(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                             &size, WINHTTP_NO_HEADER_INDEX))
      return;
    raw.resize(size / sizeof(wchar_t));
    bool statusLine = true;
    for (const auto& line : split(toUtf8(raw), '\n', false)) {
      std::string_view text = trimSpace(line);
      if (statusLine) {  // "HTTP/1.1 200 OK"
        statusLine = false;
        continue;
      }
      size_t colon = text.find(':');
      if (colon == std::string_view::npos) continue;
      head_.headers.emplace_back(std::string(trimSpace(text.substr(0, colon))), std::string(trimSpace(text.substr(colon + 1))));
    }
  }

  Deadline deadline_;
  std::optional<std::chrono::milliseconds> idle_;
  DWORD secureFlags_ = 0;
  WinHttpHandle session_, connect_, request_;
  HttpHead head_;
};

}  // namespace

Result<HttpResponsePtr> httpExchange(const HttpCall& call, const Url& url, Deadline deadline) {
  auto response = std::make_unique<WinHttpResponse>(deadline, call.idleLimit);
  if (Error err = response->open(call, url)) return fail<HttpResponsePtr>(err);
  return {std::move(response), {}};
}

}  // namespace host::net::detail
