#pragma once

#include <string>

#include "base/error.h"
#include "game/addon_manifest.h"

namespace host {

// Whether the beta switch file exists in the data folder.
bool fnpBeta();

// The manifest address: the account site plus the release or beta manifest path.
std::string fnpManifestURL();

Result<fnpManifest> fnpFetchManifest();

// The package bytes, checked against the manifest's digest.
Result<std::string> fnpDownload(const fnpManifest& manifest);

}  // namespace host
