// The -v line for each changed frame: the frame directory's numbers and times, on a stream.
#include "recorder.h"

namespace host {

namespace {

class FrameLog : public Consumer {
  public:
    explicit FrameLog(std::FILE* to) : to_(to) {}

    void take(const Published& published) override {
        if (!published.changed) {
            return;
        }
        const machine::Frame& frame = published.frame;
        // A line as it happens: whoever reads it is following the show.
        std::fprintf(to_, "mode6: frame %llu at %.6f s, mode %u\n",
                     static_cast<unsigned long long>(count_), frame.seconds,
                     static_cast<unsigned>(frame.mode));
        std::fflush(to_);
        ++count_;
    }

  private:
    std::FILE* to_;
    uint64_t count_ = 0;
};

} // namespace

std::unique_ptr<Consumer> make_frame_log(std::FILE* to) {
    return std::make_unique<FrameLog>(to);
}

} // namespace host
