// The latest frame, handed from the show's thread to the display's under a lock.
#include "display.h"

#include <chrono>

namespace host {

void FrameExchange::frame(const machine::Frame& frame) {
    {
        std::lock_guard lock(mutex_);
        latest_ = frame; // a frame the display had no time for is simply replaced
    }
    changed_.notify_one();
}

std::optional<machine::Frame> FrameExchange::take(int timeout_ms) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return latest_.has_value() || closed_; });
    std::optional<machine::Frame> taken = std::move(latest_);
    latest_.reset();
    return taken;
}

void FrameExchange::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

// Closed and nothing left to take: the program's last frame is never lost to a display that
// asks closed() before take().
bool FrameExchange::closed() const {
    std::lock_guard lock(mutex_);
    return closed_ && !latest_.has_value();
}

} // namespace host
