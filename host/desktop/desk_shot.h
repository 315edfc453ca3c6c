#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "net/http.h"

namespace host::desktop {

// A JPEG of the whole desktop, width pixels wide. Does not download the tool.
Result<std::string> deskShotJPEG(int width);

// A PNG of a region of win (or of the desktop when win names no live window), at most 128x128.
Result<std::string> cropShot(std::string_view win, double x, double y, double w, double h);

void handleDeskShot(net::Response& w, net::Request& r);
void handleCrop(net::Response& w, net::Request& r);
void handleDeskDiag(net::Response& w, net::Request& r);

// Start-up: the crop route, in its place among the hooked routes.
void registerCropRoute();

// Tests: forget the cached snapshot.
void resetDeskShotCache();

}  // namespace host::desktop
