// Sound device probe: a forked child opens the device, so the audio library's one-time set-up in this
// process still follows the choice made here.
#include "platform/audio/sound_device.h"

#include "platform/core/error_sink.h"

#include <AL/alc.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

bool soundDeviceOpens()
{
    pid_t child = ::fork();
    if (child < 0)
        return true; // cannot tell: let the library try
    if (child == 0) {
        // The libraries under the audio library report every failed attempt on the error output.
        int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
        }
        ALCdevice* device = alcOpenDevice(nullptr);
        bool ok = device != nullptr;
        if (device)
            alcCloseDevice(device);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    pid_t done;
    do
        done = ::waitpid(child, &status, 0);
    while (done < 0 && errno == EINTR);
    if (done < 0)
        return true;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool chooseSoundOutput()
{
    if (soundDeviceOpens())
        return true;
    // OpenAL Soft reads its output list once, when first used: the silent output from now on.
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    messageBox("VANTORELLE", "aucun périphérique audio : le son est coupé");
    return false;
}

} // namespace platform
