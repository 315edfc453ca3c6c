/*
 * Declares the HTTP server and the plain request and reply types its handler works with, keeping
 * Boost out of the includers through the hidden Impl.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "wire/http_client.h"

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
  // Set after contentType, so an entry for the same header wins.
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
  // Waits for the accept thread to end; does nothing if the server isn't listening.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string percentDecode(const std::string& text);
std::string percentEncode(const std::string& text);

}  // namespace devicesim
