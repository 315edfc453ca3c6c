#include "relay/tunnel_body.h"

#include <functional>

#include "base/strings.h"
#include "net/http_client.h"
#include "net/websocket.h"

namespace host {

tunnelBodyLimits& tunnelLimits() {
  static tunnelBodyLimits limits;
  return limits;
}

Error tunnelBody::append(std::string_view piece) {
  size_ += piece.size();
  if (!out_ && size_ <= tunnelLimits().inMemory) {
    memory_.append(piece);
    return Error();
  }
  if (!out_)
    if (Error err = spool()) return err;
  return out_->write(piece);
}

// Moves what is held in memory to a new temporary file, which takes every later piece.
Error tunnelBody::spool() {
  auto temp = TempFile::create(tunnelSpoolPrefix);
  if (!temp.ok()) return temp.err;
  spool_ = std::move(temp.value);
  auto file = platform::openForWrite(spool_->path());
  if (!file.ok()) return file.err;
  out_ = std::move(file.value);
  Error err = out_->write(memory_);
  std::string().swap(memory_);
  return err;
}

Error tunnelBody::finish() {
  if (!out_) return Error();
  Error err = out_->close();
  out_.reset();
  return err;
}

void tunnelBody::moveInto(net::HttpCall& call) {
  if (spool_)
    call.bodyFile = spool_->path();
  else
    call.body = std::move(memory_);
}

namespace {

// Reads messages up to the end marker, handing every other message to piece; false from piece stops.
// Any text message holding the quoted word "reqend" is the marker, whatever else it says.
enum class readEnd { marker, failed, stopped };
readEnd readBodyMessages(net::WebSocket& tunnel, const std::function<bool(std::string_view)>& piece) {
  while (true) {
    auto m = tunnel.read();
    if (!m.ok()) return readEnd::failed;
    if (!m.value.binary && contains(m.value.data, "\"reqend\"")) return readEnd::marker;
    if (!piece(m.value.data)) return readEnd::stopped;
  }
}

}  // namespace

bodyEnd receiveTunnelBody(net::WebSocket& tunnel, tunnelBody& body) {
  bodyEnd why = bodyEnd::complete;
  readEnd end = readBodyMessages(tunnel, [&](std::string_view piece) {
    if (body.size() + piece.size() > tunnelLimits().whole) {
      why = bodyEnd::tooLong;
      return false;
    }
    if (body.append(piece)) {
      why = bodyEnd::spoolFailed;
      return false;
    }
    return true;
  });
  if (end == readEnd::failed) return bodyEnd::dropped;
  if (end == readEnd::stopped) return why;
  return body.finish() ? bodyEnd::spoolFailed : bodyEnd::complete;
}

bool skipTunnelBody(net::WebSocket& tunnel) {
  return readBodyMessages(tunnel, [](std::string_view) { return true; }) == readEnd::marker;
}

}  // namespace host
