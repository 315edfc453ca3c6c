#pragma once

#include <string>
#include <vector>

#include "core/options.h"
#include "platform/system.h"
#include "test_folder.h"

namespace host::test {

// A stand-in "ffmpeg" first on PATH, with the tools folder empty, so every run of the tool runs script
// (a POSIX shell body). Each run appends its arguments as one line to runs(). The system ffmpeg stays
// reachable as "$REAL_FFMPEG". Restores PATH and the tools folder when it goes away.
class FFmpegStandIn {
 public:
  explicit FFmpegStandIn(const std::string& script) {
    savedPath_ = platform::getEnv("PATH").value_or("");
    savedTools_ = options().tools;
    options().tools = tools_.path();
    std::string real = platform::findOnPath("ffmpeg");
    std::string file = platform::joinPath(bin_.path(), "ffmpeg");
    platform::writeFile(file, "#!/bin/sh\nREAL_FFMPEG='" + real + "'\necho \"$*\" >> '" + runsFile() + "'\n" + script);
    platform::markExecutable(file);
    platform::setEnv("PATH", bin_.path() + ":" + savedPath_);
  }
  ~FFmpegStandIn() {
    platform::setEnv("PATH", savedPath_);
    options().tools = savedTools_;
  }
  FFmpegStandIn(const FFmpegStandIn&) = delete;
  FFmpegStandIn& operator=(const FFmpegStandIn&) = delete;

  std::vector<std::string> runs() const {
    std::vector<std::string> lines;
    std::string text = platform::readFile(runsFile()).value;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

 private:
  std::string runsFile() const { return platform::joinPath(bin_.path(), "runs.txt"); }
  TempFolder bin_, tools_;
  std::string savedPath_, savedTools_;
};

// Passes every run to the system ffmpeg, but an encoder named after "-c:v" in fail fails, one in grey gives
// desaturated pictures, and any other hardware name is encoded with libx264 (its own options dropped).
inline std::string encoderStandInScript(const std::string& fail, const std::string& grey) {
  return R"(enc=""; prev=""
for a in "$@"; do [ "$prev" = "-c:v" ] && enc="$a"; prev="$a"; done
case " )" + fail + R"( " in *" $enc "*) exit 1;; esac
grey=0; case " )" + grey + R"( " in *" $enc "*) grey=1;; esac
prev=""; skip=0
for a in "$@"; do
  shift
  if [ $skip = 1 ]; then skip=0; prev="$a"; continue; fi
  if [ -n "$enc" ] && [ "$prev" != "-c:v" ]; then
    case "$a" in
      -preset|-tune|-zerolatency|-rc|-look_ahead|-usage|-quality|-forced_idr|-hw_encoding|-scenario|-x264-params)
        skip=1; prev="$a"; continue;;
    esac
  fi
  if [ "$prev" = "-c:v" ]; then
    set -- "$@" libx264
    [ $grey = 1 ] && set -- "$@" -vf hue=s=0
  else
    set -- "$@" "$a"
  fi
  prev="$a"
done
exec "$REAL_FFMPEG" "$@"
)";
}

}  // namespace host::test
