#pragma once

#include <string>
#include <string_view>

namespace host::desktop {

// The H.264 encoder of every capture: the first hardware encoder that works with correct colours, probed once
// per process, or libx264 (also whenever the software mode rules).
std::string pickEncoder();

// Switches to libx264 for the rest of the process and, with persist, for a day through the marker file. True
// for the one call that switched (the caller restarts the capture).
bool forceSoftwareEncoder(std::string_view reason, bool persist);

// The marker file "enc_sw" in the host's data folder, and whether it is in force (one a day old is removed).
std::string encSWFile();
bool encSWActive();

// Whether encoder turns a test pattern into pictures with the right colours, with the tool at path.
bool encoderColorOK(const std::string& tool, std::string_view encoder);

// A decoded picture (a) against its reference (b): close on average and not grey.
bool colorClose(std::string_view a, std::string_view b);

// Logs for each encoder whether it gives correct colours.
void runEncReport();

// Tests: no encoder chosen, software mode off, both announcements not yet made.
void resetEncoderState();

}  // namespace host::desktop
