// The SDL2 window: the show at 4:3 with sharp scaling.
#include "display.h"

#include <cstdlib>

namespace host {

namespace {

class Window : public Display {
  public:
    explicit Window(const DisplayOptions& options) : options_(options) {}
    std::string open() override { return "mode6: the window is not built yet"; }
    bool run(FrameExchange&) override { return false; }
    void close() override {}

  private:
    DisplayOptions options_;
};

} // namespace

std::unique_ptr<Display> make_window(const DisplayOptions& options) {
    return std::make_unique<Window>(options);
}

bool window_available() {
    return false;
}

} // namespace host
