/*
 * Wraps a backend that performs one request at a time, adding redirects, a shared time limit and
 * body collection. httpDo calls httpOpen, which loops: it parses the URL, runs one httpExchange
 * and asks nextRedirect for a follow-up call, until there is none. The deadline is fixed before
 * the first exchange, so redirects spend the same time budget. httpDo then has copyBody pull the
 * final body through a sink that enforces maxBody.
 */
#include "net/http_client.h"

#include "base/strings.h"
#include "net/http_exchange.h"
#include "net/url.h"

namespace host::net {

std::optional<std::string> HttpHead::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (equalFold(k, name)) return v;
  return std::nullopt;
}

namespace {

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Headers that describe the body, dropped with it.
bool describesBody(const std::string& name) {
  return equalFold(name, "Content-Type") || equalFold(name, "Content-Length") ||
         equalFold(name, "Content-Encoding") || equalFold(name, "Transfer-Encoding");
}

bool isCredential(const std::string& name) {
  return equalFold(name, "Authorization") || equalFold(name, "Cookie") || equalFold(name, "Proxy-Authorization");
}

}  // namespace

namespace detail {

Deadline stepDeadline(Deadline whole, std::optional<std::chrono::milliseconds> idle) {
  if (!idle) return whole;
  auto end = std::chrono::steady_clock::now() + *idle;
  // With 3 s left of the call and an idle limit of 10 s, the wait ends after 3 s; with no overall
  // deadline, after 10 s.
  return whole && *whole < end ? whole : Deadline(end);
}

Error waitExpired(Deadline whole, std::optional<std::chrono::milliseconds> idle) {
  // The overall deadline is tested first, so it names the error when both limits have passed.
  if (!idle || (whole && std::chrono::steady_clock::now() >= *whole)) return Error("timed out");
  auto ms = idle->count();
  // 30000 ms reads "30 s", while 1500 ms stays "1500 ms" rather than being rounded.
  std::string span = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return Error("stalled: nothing received for " + span);
}

}  // namespace detail

Result<std::optional<HttpCall>> nextRedirect(const HttpCall& call, const HttpHead& head, int redirectsSoFar) {
  using Next = std::optional<HttpCall>;
  if (!isRedirect(head.status)) return {std::nullopt, {}};
  auto location = head.header("Location");
  // Without a usable Location the redirect response itself is final, and the caller sees its 3xx
  // status.
  if (!location || location->empty()) return {std::nullopt, {}};
  auto from = parseUrl(call.url);
  if (!from.ok()) return fail<Next>(from.err);
  HttpCall next = call;
  // Location may be relative, so it is resolved against the URL of the current hop, not of the
  // first call.
  next.url = resolveReference(from.value, *location);
  auto to = parseUrl(next.url);
  std::string where = call.method + " " + withoutQuery(call.url);
  if (!to.ok()) return fail<Next>(Error(where + ": redirect to " + to.err.text()));
  if (to.value.scheme != "http" && to.value.scheme != "https")
    return fail<Next>(Error(where + ": redirect to an unsupported URL scheme: " + withoutQuery(next.url)));
  // With a maximum of 10, counts 0 to 9 pass and the eleventh redirect fails here.
  if (redirectsSoFar >= maxRedirects)
    return fail<Next>(Error(where + ": stopped after " + std::to_string(maxRedirects) + " redirects"));
  if (from.value.secure() && !to.value.secure())
    return fail<Next>(Error(where + ": refused redirect from https to http: " + withoutQuery(next.url)));
  if (head.status == 301 || head.status == 302 || head.status == 303) {
    if (next.method != "HEAD") next.method = "GET";
    next.body.clear();
    next.bodyFile.clear();
    // Left in place, these would announce a body that was just cleared.
    std::erase_if(next.headers, [](const auto& h) { return describesBody(h.first); });
  }
  // The result becomes the next hop's call, so credentials dropped here stay dropped even if a
  // later redirect leads back to the first host.
  if (!equalFold(from.value.host, to.value.host))
    std::erase_if(next.headers, [](const auto& h) { return isCredential(h.first); });
  return {std::move(next), {}};
}

Result<HttpResponsePtr> httpOpen(const HttpCall& first) {
  detail::Deadline deadline;
  if (first.timeout) deadline = std::chrono::steady_clock::now() + *first.timeout;
  HttpCall call = first;
  for (int redirects = 0;; ++redirects) {
    auto url = parseUrl(call.url);
    if (!url.ok()) return fail<HttpResponsePtr>(url.err.wrap(call.method));
    if (url.value.scheme != "http" && url.value.scheme != "https")
      return fail<HttpResponsePtr>(Error(call.method + ": unsupported URL scheme: " + withoutQuery(call.url)));
    auto response = detail::httpExchange(call, url.value, deadline);
    if (!response.ok()) return fail<HttpResponsePtr>(response.err.wrap(call.method + " " + withoutQuery(call.url)));
    auto next = nextRedirect(call, response.value->head(), redirects);
    // These errors already name the method and URL, so they are not wrapped again.
    if (!next.ok()) return fail<HttpResponsePtr>(next.err);
    if (!next.value) return response;
    // The redirect's own response is dropped as this iteration ends, its body unread.
    call = std::move(*next.value);
  }
}

Error copyBody(HttpResponse& response, const std::function<Error(std::string_view)>& sink) {
  std::string buf(256 * 1024, '\0');
  for (;;) {
    auto got = response.read(buf.data(), buf.size());
    if (!got.ok()) return got.err;
    // Tested before the sink runs, so the sink never receives an empty piece.
    if (got.value == 0) return Error();
    if (Error err = sink(std::string_view(buf.data(), got.value))) return err;
  }
}

Result<HttpReply> httpDo(const HttpCall& call) {
  auto response = httpOpen(call);
  if (!response.ok()) return fail<HttpReply>(response.err);
  HttpReply reply;
  // Copies only the head part; body stays empty until the sink fills it.
  static_cast<HttpHead&>(reply) = response.value->head();
  Error err = copyBody(*response.value, [&](std::string_view piece) {
    // Checked before appending: with maxBody 5 and 3 bytes held, a 2-byte piece fits and a 3-byte
    // piece fails the call.
    if (reply.body.size() + piece.size() > call.maxBody)
      return Error("response body longer than " + std::to_string(call.maxBody) + " bytes");
    reply.body.append(piece);
    return Error();
  });
  if (err) return fail<HttpReply>(err.wrap(call.method + " " + withoutQuery(call.url)));
  return {std::move(reply), {}};
}

}  // namespace host::net
