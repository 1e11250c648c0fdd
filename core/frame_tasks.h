// FrameTasks: work other threads hand to the main thread, run at the start of the next frame.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

// Any thread may post; only the main thread runs. Who posts what is the threads' rule of
// online/session_threads.h.
class FrameTasks {
public:
    using Task = std::function<void()>;

    void post(Task task);
    // Runs the tasks posted so far, oldest first, with the queue's lock released (a task may post again: it
    // runs next frame). Returns how many ran.
    size_t run();
    size_t pending() const;

private:
    mutable std::mutex lock_;
    std::vector<Task> tasks_;
};
