// The snapshot box: the main thread replaces the snapshot, the dispatch thread copies it for the connect reply, each under the lock.
#include "online/session_threads.h"

#include <utility>

void SessionSnapshotBox::publish(SessionSnapshot snapshot)
{
    std::lock_guard lk(lock_);
    value_ = std::move(snapshot);
}

SessionSnapshot SessionSnapshotBox::read() const
{
    std::lock_guard lk(lock_);
    return value_;
}
