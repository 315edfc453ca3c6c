/*
 * Sends small replies in one fixed order, content type, status, then body, with the text and JSON
 * forms both going through reply().
 */
#include "net/http.h"
#include "net/reply_abort.h"

namespace host::net {

void reply(Response& w, int status, std::string_view contentType, std::string_view body) {
  w.setHeader("Content-Type", contentType);
  w.writeHeader(status);
  w.write(body);
}

void replyText(Response& w, int status, std::string_view body) {
  // Keeps browsers from guessing another type, such as HTML, for the text.
  w.setHeader("X-Content-Type-Options", "nosniff");
  reply(w, status, "text/plain; charset=utf-8", body);
}

void replyJson(Response& w, std::string_view body) { reply(w, 200, "application/json", body); }

void abortReply(Response& w) {
  if (auto* abortable = dynamic_cast<AbortableResponse*>(&w)) abortable->abort();
}

}  // namespace host::net
