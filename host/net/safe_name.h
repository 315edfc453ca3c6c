#pragma once

#include <string>
#include <string_view>

namespace host {

// A file name from outside reduced to its last path element with the characters no file system takes
// (control characters and < > : " / \ | ? *) replaced by "_"; empty when the result is "." or "..", or
// longer than 200 bytes. What it gives names a file inside whatever folder it is joined to.
std::string safeName(std::string_view name);

// The text percent-encoded for the filename* parameter of Content-Disposition: letters, digits and
// "-_.~" stay, every other byte becomes "%" and two upper-case hexadecimal digits.
std::string urlPathEsc(std::string_view text);

}  // namespace host
