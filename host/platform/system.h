#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace host::platform {

// ".exe" on Windows, empty elsewhere: tool file names are a base name plus this.
extern const char* const exeSuffix;

// A program of the operating system itself by its base name: on Windows the file in the system folder
// (C:\Windows\System32\netstat.exe), so a same-named program elsewhere on PATH is not run instead; elsewhere
// the bare name, looked up on PATH.
std::string systemProgram(const std::string& name);

// Names the calling thread for thread listings and debuggers (cut to what the system keeps).
void nameThisThread(const std::string& name);

// The first executable file named name (plus exeSuffix) in a folder of PATH, or empty.
std::string findOnPath(const std::string& name);

// Full path of the running program file.
Result<std::string> executablePath();

// An environment variable, or nothing when unset.
std::optional<std::string> getEnv(const std::string& name);
Error setEnv(const std::string& name, const std::string& value);

Result<std::string> hostName();

// The folder for temporary files.
std::string tempDir();

// Creates a new empty file with a unique name in the temporary folder; the name is prefix, a random part
// and suffix.
Result<std::string> createTempFile(const std::string& prefix, const std::string& suffix = "");

// Opens a file by its UTF-8 path with an fopen mode ("ab", "rb", ...); null on failure.
std::FILE* openFile(const std::string& path, const char* mode);

bool fileExists(const std::string& path);
Error removeFile(const std::string& path);
// Renames a file, replacing any file at the new path.
Error renameFile(const std::string& from, const std::string& to);
// Lets a downloaded program run: execute permission wherever the file is readable (nothing to do on Windows).
Error markExecutable(const std::string& path);

// The path separator of this system ('\\' on Windows).
extern const char pathSeparator;
// a joined with b by the separator.
std::string joinPath(const std::string& a, const std::string& b);
// The last element of a path (either separator counts on Windows).
std::string baseName(const std::string& path);
// Everything before the last element, without its trailing separators ("." when there is none; a root
// stays itself).
std::string dirName(const std::string& path);

// The program's arguments as UTF-8, argv[0] first (on Windows read from the wide command line).
std::vector<std::string> commandLineArgs(int argc, char** argv);

// The whole content of a file.
Result<std::string> readFile(const std::string& path);
// Replaces a file's content (creating it).
Error writeFile(const std::string& path, std::string_view data);

}  // namespace host::platform
