#pragma once

#include <string>
#include <string_view>

namespace host {

// text as one word for a device's shell: in single quotes, each single quote inside written as '\''
// (close, escaped quote, reopen). Nothing inside can end the word or start another command.
std::string shellQuote(std::string_view text);

}  // namespace host
