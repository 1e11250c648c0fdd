// The main thread's task queue: posted under its lock, run outside it.
#include "core/frame_tasks.h"

#include <utility>

void FrameTasks::post(Task task)
{
    if (!task)
        return;
    std::lock_guard lk(lock_);
    tasks_.push_back(std::move(task));
}

size_t FrameTasks::run()
{
    std::vector<Task> now;
    {
        std::lock_guard lk(lock_);
        now.swap(tasks_);
    }
    for (Task& task : now)
        task();
    return now.size();
}

size_t FrameTasks::pending() const
{
    std::lock_guard lk(lock_);
    return tasks_.size();
}
