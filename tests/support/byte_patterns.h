#pragma once

#include <cstddef>
#include <string>

namespace host::test {

// Every byte value 0 to 255, repeat times over: file contents in which any changed, lost or added byte shows.
inline std::string everyByte(size_t repeat) {
  std::string data;
  for (size_t k = 0; k < repeat; ++k)
    for (int b = 0; b < 256; ++b) data.push_back(static_cast<char>(b));
  return data;
}

// Message number i of sender t: "t-i;" repeated to at least size bytes, so that two messages mixed on the
// wire show as one that does not equal taggedMessage(tagOf(it)).
inline std::string taggedMessage(int t, int i, size_t size) {
  const std::string tag = std::to_string(t) + "-" + std::to_string(i) + ";";
  std::string msg;
  while (msg.size() < size) msg += tag;
  return msg;
}

// The sender and number a tagged message starts with, and the whole message they stand for.
inline std::string tagOf(const std::string& msg) { return msg.substr(0, msg.find(';') + 1); }
inline std::string taggedMessage(const std::string& tag, size_t size) {
  std::string msg;
  while (!tag.empty() && msg.size() < size) msg += tag;
  return msg;
}

}  // namespace host::test
