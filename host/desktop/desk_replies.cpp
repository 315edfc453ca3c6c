/*
 * Builds the JSON texts sent to a desktop viewer, by joining strings or through jsonWrite.
 */
#include "desktop/desk_replies.h"

#include "base/json.h"

namespace host::desktop {

std::string deskPrepMsg(int pct) { return R"({"t":"prep","pct":)" + std::to_string(pct) + "}"; }

std::string deskHelloMsg(int w, int h) {
  // For 1920 and 1080 the text ends in "sw":1920,"sh":1080}.
  return R"({"t":"hello","video":true,"inj":true,"desk":true,"sw":)" + std::to_string(w) + R"(,"sh":)" +
         std::to_string(h) + "}";
}

std::string deskFailedHelloMsg(std::string_view err) {
  // The error is free text, so it must be escaped before it goes between the quotes.
  return R"({"t":"hello","video":false,"err":")" + jsonEsc(err) + "\"}";
}

std::string deskWarnMsg(std::string_view msg) {
  return jsonWrite(Json{{"msg", std::string(msg)}, {"t", "warn"}});
}

std::string deskClipMsg(std::string_view text) {
  return jsonWrite(Json{{"t", "clip"}, {"text", std::string(text)}});
}

std::string deskToastMsg(std::string_view text) {
  return jsonWrite(Json{{"t", "toast"}, {"text", std::string(text)}});
}

}  // namespace host::desktop
