// Recording the show as video.
#include "recorder.h"

namespace host {

namespace {

// Accepts no recording: open returns a fixed message whatever options the factory was given,
// frames are dropped, and finish and failure return empty strings.
class Unbuilt : public Recorder {
  public:
    std::string open() override { return "mode6: video recording is not built yet"; }
    void frame(const machine::Frame&) override {}
    std::string finish() override { return {}; }
    void abandon() override {}
    std::string failure() const override { return {}; }
};

} // namespace

std::unique_ptr<Recorder> make_video_recorder(const RecordOptions&) {
    return std::make_unique<Unbuilt>();
}

} // namespace host
