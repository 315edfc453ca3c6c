#pragma once

#include "audio/pid_set.h"

namespace host {

// Mutes every emulator's sound but that of the device index, and keeps doing so (emulators started later
// too) until soloEnd or the next soloStart; only what the run muted itself is unmuted at its end. Returns
// at once; the run has a thread of its own.
void soloStart(int index);
// Ends the current solo run, whoever started it; nothing when none runs.
void soloEnd();

// Undoes the mutes that a run cut short (a crash, a kill) left in the solo file, and deletes the file. Only
// sessions of emulator processes are unmuted: after a reboot an id in the file may belong to anything.
void soloRestoreFile();

// The start-up task: soloRestoreFile after a short delay, once the sound system is up.
void startSoloRestore();

// One pass of a solo run over the mixer: emulator sessions outside kept that are not muted yet get muted and
// join muted; kept sessions that the run muted earlier are unmuted and leave it. Everything else is left alone.
void mutePass(const pidSet& kept, pidSet& muted);

}  // namespace host
