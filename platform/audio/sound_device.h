// Whether the machine can play sound, found out before the audio library starts.
#pragma once

namespace platform {

// Opens and closes the default sound device in a child process, whose error output goes nowhere, so the
// game's own audio library is not started yet and nothing is printed. True when the device opened.
bool soundDeviceOpens();

// Called once at start, before any sound is made: without a device, the audio library is told to use its
// silent output (a game without sound instead of thousands of error lines). True when sound is on.
bool chooseSoundOutput();

} // namespace platform
