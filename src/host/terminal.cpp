// The terminal display: the show drawn with chafa in graphics or text symbols.
#include "display.h"

namespace host {

namespace {

class Terminal : public Display {
  public:
    explicit Terminal(const DisplayOptions& options) : options_(options) {}
    std::string open() override { return "mode6: the terminal display is not built yet"; }
    bool run(FrameExchange&) override { return false; }
    void close() override {}

  private:
    DisplayOptions options_;
};

} // namespace

std::unique_ptr<Display> make_terminal(const DisplayOptions& options) {
    return std::make_unique<Terminal>(options);
}

} // namespace host
