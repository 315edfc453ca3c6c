#pragma once

#include <string>
#include <string_view>

namespace host::desktop {

// The texts a desktop viewer receives. The fixed ones are written by hand, the others (warnings, clipboard,
// toasts) by the JSON writer, whose keys come in alphabetical order.
inline constexpr std::string_view deskPong = R"({"t":"pong"})";
inline constexpr std::string_view deskVideoEnded = R"({"t":"err","msg":"video"})";
inline constexpr std::string_view deskLockedOn = R"({"t":"locked","on":true})";
inline constexpr std::string_view deskLockedOff = R"({"t":"locked","on":false})";

std::string deskPrepMsg(int pct);
std::string deskHelloMsg(int w, int h);
std::string deskFailedHelloMsg(std::string_view err);
std::string deskWarnMsg(std::string_view msg);
std::string deskClipMsg(std::string_view text);
std::string deskToastMsg(std::string_view text);

}  // namespace host::desktop
