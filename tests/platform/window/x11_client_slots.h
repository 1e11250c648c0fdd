// Every client slot of the X server taken: the window layer then has to make do with the connection the
// window already has. Include it after the test framework: Xlib defines macros its headers use as names.
#pragma once

#include <X11/Xlib.h>

#include <vector>

struct AllClientSlotsTaken {
    std::vector<Display*> held;
    AllClientSlotsTaken()
    {
        while (held.size() < 4096) {
            Display* d = XOpenDisplay(nullptr);
            if (!d)
                break;
            held.push_back(d);
        }
    }
    ~AllClientSlotsTaken()
    {
        for (Display* d : held)
            XCloseDisplay(d);
    }
    AllClientSlotsTaken(const AllClientSlotsTaken&) = delete;
    AllClientSlotsTaken& operator=(const AllClientSlotsTaken&) = delete;
};
