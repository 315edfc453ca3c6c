#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace devicesim {

struct HttpRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> query;  // decoded
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::string contentType = "application/json";
  std::map<std::string, std::string> headers;
  std::string body;
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

// A small loopback HTTP/1.1 server, one thread per connection.
class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  // Empty error on success.
  std::string start(int port, int* actualPort, HttpHandler handler);
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One request to 127.0.0.1:port. status is 0 and error set when the exchange failed.
struct HttpResult {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
  std::string error;
};
HttpResult httpRequest(int port, const std::string& method, const std::string& target, const std::string& body = {});

std::string percentDecode(const std::string& text);
std::string percentEncode(const std::string& text);

}  // namespace devicesim
