#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "net/download.h"

namespace host::media {

// Downloads url to dest (through dest + ".part"), the progress going to ffPrep's percentage.
Result<net::Downloaded> ffDownload(const std::string& url, const std::string& dest);

// Whether an archive entry is the tool: a name ending in "/bin/ffmpeg.exe" (any case) that has no ".."
// element, no leading slash or backslash and no drive letter.
bool toolEntryName(std::string_view name);

// Unpacks the tool from a downloaded archive into the tools folder.
Error unpackTool(const std::string& archivePath);

// The download's percentage; -1 while none runs.
int ffDownloadProgress();

// Start-up: no download runs.
void markNoFFmpegDownload();

}  // namespace host::media
