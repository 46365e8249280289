// The animated GIF of a run of frames as bytes handed to a sink: no file and no library, so
// that the web page builds the same writer as the native recorder.
#pragma once

#include "host/image/image.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace host {

struct GifOptions {
    bool square = false; // the frames' own size; otherwise 4:3 by whole rows
    bool loop = false;   // loop for ever
};

// Where the GIF goes, a piece at a time in order.
class GifSink {
  public:
    virtual ~GifSink() = default;
    // Takes `bytes`; an error text, or empty. After an error the writer writes nothing more.
    virtual std::string write(std::span<const uint8_t> bytes) = 0;
};

class GifWriter {
  public:
    GifWriter(const GifOptions& options, GifSink& sink);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // One refresh: its image as the monitor shows it, its video mode, its time in seconds
    // from the start of the GIF, and whether the display changed since the refresh before.
    // Refreshes come in time order; the last one given ends the GIF a refresh later.
    void take(const IndexedImage& image, uint8_t mode, double seconds, bool changed);
    // Writes the last image and the trailer. A GIF of no refresh is one black image.
    void finish();
    // Why the GIF stopped (a frame of another size, too many colours, the sink's error), or
    // empty.
    const std::string& failure() const;

  private:
    class Encoder;
    std::unique_ptr<Encoder> encoder_;
};

} // namespace host
