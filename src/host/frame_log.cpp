// The -v line for each changed frame: the frame directory's numbers and times, on a stream.
#include "recorder.h"

#include <optional>

namespace host {

namespace {

class FrameLog : public machine::FrameSink {
  public:
    explicit FrameLog(std::FILE* to) : to_(to) {}

    void frame(const machine::Frame& frame) override {
        if (previous_ && same_display(*previous_, frame)) {
            return;
        }
        // A line as it happens: whoever reads it is following the show.
        std::fprintf(to_, "mode6: frame %llu at %.6f s, mode %u\n",
                     static_cast<unsigned long long>(count_), frame.seconds,
                     static_cast<unsigned>(frame.mode));
        std::fflush(to_);
        previous_ = frame;
        ++count_;
    }

  private:
    std::FILE* to_;
    std::optional<machine::Frame> previous_;
    uint64_t count_ = 0;
};

} // namespace

std::unique_ptr<machine::FrameSink> make_frame_log(std::FILE* to) {
    return std::make_unique<FrameLog>(to);
}

} // namespace host
