// One published frame for every consumer: whether the display changed, as the machine said,
// and the one image rendered for it.
#pragma once

#include "image.h"
#include "machine/frame.h"
#include "render.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace host {

// A refresh as the consumers see it. `image` is the display as the monitor shows it; an
// unchanged refresh shares the image of the one before.
struct Published {
    const machine::Frame& frame;
    bool changed = false; // the display (memory, mode or colours) differs from the refresh before
    std::shared_ptr<const IndexedImage> image;
};

// Where published frames go: a live display, a recorder, the -v log. Called on the show's
// thread, once per refresh.
class Consumer {
  public:
    virtual ~Consumer() = default;
    virtual void take(const Published& published) = 0;
};

// Receives the machine's frames; renders each changed one once and hands every consumer
// the same image. It keeps no frame: the machine says which changed.
class Publisher : public machine::FrameSink {
  public:
    explicit Publisher(Monitor monitor, std::vector<Consumer*> consumers = {})
        : monitor_(monitor), consumers_(std::move(consumers)) {}
    void attach(Consumer& consumer) { consumers_.push_back(&consumer); }
    void frame(const machine::Frame& frame) override;

  private:
    Monitor monitor_;
    std::vector<Consumer*> consumers_;
    std::shared_ptr<const IndexedImage> image_;
};

} // namespace host
