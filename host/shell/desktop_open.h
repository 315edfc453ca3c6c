#pragma once

#include <string>

namespace host {

// Opens a web address in the user's default browser (Windows: rundll32 url.dll; Linux: xdg-open).
void openInBrowser(const std::string& url);
// Shows a text file to the user (Windows: notepad; Linux: xdg-open).
void openTextFile(const std::string& path);

}  // namespace host
