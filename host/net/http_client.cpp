#include "net/http_client.h"

#include <limits>

#include "base/strings.h"
#include "net/beast.h"
#include "net/url.h"

namespace host::net {

using namespace detail;

std::optional<std::string> HttpReply::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (equalFold(k, name)) return v;
  return std::nullopt;
}

Result<HttpReply> httpDo(const HttpCall& call) {
  const std::string scheme = "http://";
  if (!startsWith(call.url, scheme)) return fail<HttpReply>(Error("http: unsupported URL " + withoutQuery(call.url)));
  std::string_view rest = std::string_view(call.url).substr(scheme.size());
  size_t slash = rest.find_first_of("/?");
  std::string hostPort(rest.substr(0, slash));
  std::string target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (!target.empty() && target[0] == '?') target = "/" + target;
  std::string host, port;
  if (!splitHostPort(hostPort, host, port)) {
    host = hostPort;
    port = "80";
  }

  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  tcp::resolver resolver(ioc);
  beast::flat_buffer buffer;
  http::request<http::string_body> req{http::string_to_verb(call.method), target, 11};
  if (req.method() == http::verb::unknown) req.method_string(call.method);
  req.set(http::field::host, hostPort);
  for (const auto& [name, value] : call.headers) req.set(name, value);
  req.body() = call.body;
  if (!call.body.empty() || call.method == "POST" || call.method == "PUT") req.prepare_payload();
  http::response_parser<http::string_body> parser;
  // Unlimited; boost::none would compare wrongly in Boost 1.74.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());

  beast::error_code result = asio::error::timed_out;
  stream.expires_after(call.timeout);
  resolver.async_resolve(host, port, [&](beast::error_code ec, tcp::resolver::results_type endpoints) {
    if (ec) return void(result = ec);
    stream.async_connect(endpoints, [&](beast::error_code ec2, const tcp::endpoint&) {
      if (ec2) return void(result = ec2);
      http::async_write(stream, req, [&](beast::error_code ec3, size_t) {
        if (ec3) return void(result = ec3);
        http::async_read(stream, buffer, parser, [&](beast::error_code ec4, size_t) { result = ec4; });
      });
    });
  });
  ioc.run();
  if (result) return fail<HttpReply>(Error(call.method + " " + withoutQuery(call.url) + ": " + result.message()));

  HttpReply reply;
  auto& res = parser.get();
  reply.status = static_cast<int>(res.result_int());
  for (const auto& field : res) reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  reply.body = std::move(res.body());
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  return {std::move(reply), {}};
}

}  // namespace host::net
