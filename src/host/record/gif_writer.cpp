// The show as an animated GIF, written to a sink: each change as the rectangle it touched, on a
// 50 frames-a-second timeline, with what the change left alone made transparent.
//
// GIF delays count hundredths of a second and players treat delays under 2 as "as fast as
// you can", so frames are placed on slots of 2 hundredths: a frame goes to the slot nearest
// its time, the last frame of a slot wins, and a slot that changes nothing extends the delay
// of the image before it. Every image then starts exactly at its slot, so the GIF's clock
// never drifts from the frames' own.
//
// Each image after the first is the tight box of the pixels that differ from the picture
// shown so far, drawn over it ("do not dispose"). Which of the pixels it did not change are
// written transparent is the box coder's choice (gif_box.h).
//
// Colours: the global colour map holds the two colours of mode 6 as --monitor shows them
// (from the first mode-6 frame) and a spare entry for transparency. Frames are compared by
// colour, not by index; an image whose changed pixels hold a colour outside the global map
// (text-mode colours, or a changed foreground) brings a local colour map of the colours it
// uses.
#include "gif_writer.h"
#include "gif_box.h"
#include "gif_lzw.h"
#include "host/image/render.h"
#include "host/image/scale.h"
#include "machine/clock.h"
#include "machine/frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace host {

namespace {

constexpr int slots_per_second = 50;
constexpr int hundredths_per_slot = 100 / slots_per_second;
constexpr int max_delay_hundredths = 65'535;
constexpr double refresh_seconds = machine::Clock::refresh_seconds(1);
constexpr std::size_t max_colours = 256;

using Colour = uint32_t; // 0xRRGGBB

Colour pack(Rgb rgb) {
    return (Colour{rgb.r} << 16) | (Colour{rgb.g} << 8) | Colour{rgb.b};
}

// The GIF's size for frames of `source`: 4:3 by whole rows (640x200 becomes 640x480), or the
// frame's own with --no-aspect.
Size output_size(Size source, bool square) {
    return square ? source : Size{source.width, source.width * 3 / 4};
}

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
};

// A colour map as written: its colours, padded to a power of two, with `transparent` a
// spare entry.
struct ColourMap {
    std::vector<Colour> colours;
    uint8_t transparent = 0;

    int bits() const {
        int bits = 1;
        while ((std::size_t{1} << bits) < colours.size()) {
            ++bits;
        }
        return bits;
    }
    // The index of `colour`, or the transparent index if the map lacks it.
    uint8_t index_of(Colour colour) const {
        auto real = colours.begin() + transparent;
        auto at = std::find(colours.begin(), real, colour);
        return at == real ? transparent : static_cast<uint8_t>(at - colours.begin());
    }
    bool holds(Colour colour) const { return index_of(colour) != transparent; }
};

// `colours` and a transparent entry after them, padded to a power of two (at least 2).
ColourMap make_map(std::vector<Colour> colours) {
    ColourMap map;
    map.transparent = static_cast<uint8_t>(colours.size());
    std::size_t size = 2;
    while (size < colours.size() + 1) {
        size *= 2;
    }
    colours.resize(size, 0);
    map.colours = std::move(colours);
    return map;
}

} // namespace

class GifWriter::Encoder {
  public:
    Encoder(const GifOptions& options, GifSink& sink) : options_(options), sink_(sink) {}

    void take(const IndexedImage& image, uint8_t mode, double seconds, bool changed) {
        if (finished_ || !failure_.empty()) {
            return;
        }
        if (source_.width == 0) {
            source_ = {image.width, image.height};
            map_ = make_scale_map(source_, output_size(source_, options_.square));
        } else if (image.width != source_.width || image.height != source_.height) {
            failure_ = "a frame of " + std::to_string(image.width) + "x" +
                       std::to_string(image.height) + " after frames of " +
                       std::to_string(source_.width) + "x" + std::to_string(source_.height);
            return;
        }
        if (global_.empty() && mode == machine::mode_graphics_640x200) {
            // A mode-6 image's palette is the mode's two colours as the monitor shows them.
            for (Rgb colour : image.palette) {
                global_.push_back(pack(colour));
            }
        }
        if (first_palette_.empty()) {
            for (Rgb colour : image.palette) {
                first_palette_.push_back(pack(colour));
            }
        }
        end_seconds_ = seconds + refresh_seconds;
        int64_t slot = static_cast<int64_t>(std::llround(seconds * slots_per_second));
        if (open_filled_ && slot <= open_slot_) {
            if (changed) {
                fill(open_, image); // a later frame of the same slot wins
            }
            return;
        }
        if (open_filled_) {
            settle();
        }
        open_slot_ = slot;
        fill(open_, image);
        open_filled_ = true;
    }

    void finish() {
        if (finished_ || !failure_.empty()) {
            return;
        }
        finished_ = true;
        if (open_filled_) {
            settle();
            open_filled_ = false;
        }
        if (!accepted_filled_) {
            // A show that never drew: one black image, so the file is still a picture.
            if (source_.width == 0) {
                source_ = {frame_width, frame_height};
                map_ = make_scale_map(source_, output_size(source_, options_.square));
            }
            accepted_.assign(pixel_count(), 0);
            accepted_slot_ = 0;
            accepted_filled_ = true;
        }
        int64_t end_slot =
            std::max<int64_t>(std::llround(end_seconds_ * slots_per_second), accepted_slot_ + 1);
        write(accepted_, end_slot - accepted_slot_);
        if (failure_.empty()) {
            out_.clear();
            out_.push_back(0x3B); // the trailer
            put_out();
        }
    }

    const std::string& failure() const { return failure_; }

  private:
    std::size_t pixel_count() const {
        return static_cast<std::size_t>(source_.width) * static_cast<std::size_t>(source_.height);
    }

    static void fill(std::vector<Colour>& colours, const IndexedImage& image) {
        colours.resize(image.pixels.size());
        std::array<Colour, 256> lookup{};
        for (std::size_t i = 0; i < image.palette.size() && i < lookup.size(); ++i) {
            lookup[i] = pack(image.palette[i]);
        }
        std::transform(image.pixels.begin(), image.pixels.end(), colours.begin(),
                       [&](uint8_t index) { return lookup[index]; });
    }

    // The open slot is over: keep it if it changed the picture, and write the one before it
    // now that its delay is known.
    void settle() {
        if (accepted_filled_ && open_ == accepted_) {
            return;
        }
        if (accepted_filled_) {
            write(accepted_, open_slot_ - accepted_slot_);
            if (!failure_.empty()) {
                return;
            }
        }
        std::swap(accepted_, open_);
        accepted_slot_ = open_slot_;
        accepted_filled_ = true;
    }

    Rect changed(const std::vector<Colour>& colours) const {
        const int width = source_.width;
        if (shown_.empty()) {
            return {0, 0, width, source_.height};
        }
        Rect rect{width, source_.height, 0, 0};
        for (int y = 0; y < source_.height; ++y) {
            auto row = colours.begin() + static_cast<std::ptrdiff_t>(y) * width;
            auto before = shown_.begin() + static_cast<std::ptrdiff_t>(y) * width;
            auto left = std::mismatch(row, row + width, before).first;
            if (left == row + width) {
                continue;
            }
            auto right = std::mismatch(std::make_reverse_iterator(row + width),
                                       std::make_reverse_iterator(row),
                                       std::make_reverse_iterator(before + width))
                             .first.base();
            rect.left = std::min(rect.left, static_cast<int>(left - row));
            rect.right = std::max(rect.right, static_cast<int>(right - row));
            rect.top = std::min(rect.top, y);
            rect.bottom = y + 1;
        }
        return rect;
    }

    void put_out() {
        if (std::string error = sink_.write(out_); !error.empty()) {
            failure_ = std::move(error);
        }
    }

    void put16(unsigned value) {
        out_.push_back(static_cast<uint8_t>(value));
        out_.push_back(static_cast<uint8_t>(value >> 8));
    }

    void put_colours(const ColourMap& map) {
        for (Colour colour : map.colours) {
            out_.push_back(static_cast<uint8_t>(colour >> 16));
            out_.push_back(static_cast<uint8_t>(colour >> 8));
            out_.push_back(static_cast<uint8_t>(colour));
        }
    }

    void put_header() {
        global_map_ = make_map(global_.empty() ? first_palette_ : global_);
        static constexpr uint8_t signature[] = {'G', 'I', 'F', '8', '9', 'a'};
        out_.insert(out_.end(), std::begin(signature), std::end(signature));
        put16(static_cast<unsigned>(map_.target.width));
        put16(static_cast<unsigned>(map_.target.height));
        // A global map, 8 bits of colour resolution, unsorted.
        out_.push_back(static_cast<uint8_t>(0x80 | 0x70 | (global_map_.bits() - 1)));
        out_.push_back(0); // background
        out_.push_back(0); // no pixel aspect
        put_colours(global_map_);
        if (options_.loop) {
            static constexpr uint8_t loop_for_ever[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S',
                                                        'C',  'A',  'P', 'E', '2', '.', '0',
                                                        3,    1,    0,   0,   0};
            out_.insert(out_.end(), std::begin(loop_for_ever), std::end(loop_for_ever));
        }
        header_written_ = true;
    }

    // The graphic control extension: the delay, drawn over what is shown, and the
    // transparent index.
    void put_control(int hundredths, uint8_t transparent) {
        const uint8_t do_not_dispose = 1 << 2;
        const uint8_t has_transparent = 1;
        out_.insert(out_.end(), {0x21, 0xF9, 4});
        out_.push_back(do_not_dispose | has_transparent);
        put16(static_cast<unsigned>(hundredths));
        out_.push_back(transparent);
        out_.push_back(0);
    }

    // An image at output coordinates with its compressed pixels in sub-blocks.
    void put_image(int left, int top, int width, int height, const ColourMap* local,
                   int min_code_size, const std::vector<uint8_t>& compressed) {
        out_.push_back(0x2C);
        put16(static_cast<unsigned>(left));
        put16(static_cast<unsigned>(top));
        put16(static_cast<unsigned>(width));
        put16(static_cast<unsigned>(height));
        out_.push_back(local ? static_cast<uint8_t>(0x80 | (local->bits() - 1)) : uint8_t{0});
        if (local) {
            put_colours(*local);
        }
        out_.push_back(static_cast<uint8_t>(min_code_size));
        for (std::size_t at = 0; at < compressed.size(); at += 255) {
            std::size_t length = std::min<std::size_t>(255, compressed.size() - at);
            out_.push_back(static_cast<uint8_t>(length));
            out_.insert(out_.end(), compressed.begin() + static_cast<std::ptrdiff_t>(at),
                        compressed.begin() + static_cast<std::ptrdiff_t>(at + length));
        }
        out_.push_back(0);
    }

    // Writes the part of `colours` that differs from what is shown, held for `slots`.
    void write(const std::vector<Colour>& colours, int64_t slots) {
        out_.clear();
        if (!header_written_) {
            put_header();
        }
        Rect rect = changed(colours);
        bool news = !rect.empty();
        if (!news) {
            rect = {0, 0, 1, 1}; // only the delay is news; GIF has no image without pixels
        }
        const bool over = !shown_.empty(); // drawn over an earlier image
        // The colours the changed pixels need, and whether the global map has them all.
        used_.clear();
        bool global = true;
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left; x < rect.right; ++x) {
                std::size_t at =
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(source_.width) +
                    static_cast<std::size_t>(x);
                Colour colour = colours[at];
                if (over && shown_[at] == colour) {
                    continue;
                }
                if (std::find(used_.begin(), used_.end(), colour) == used_.end()) {
                    used_.push_back(colour);
                    global = global && global_map_.holds(colour);
                }
            }
        }
        if (!global) {
            local_map_ = make_map(used_);
        }
        const ColourMap& map = global ? global_map_ : local_map_;
        if (map.colours.size() > max_colours) {
            failure_ = "a change of more than 255 colours";
            return;
        }
        int64_t hundredths = slots * hundredths_per_slot;
        put_control(static_cast<int>(std::min<int64_t>(hundredths, max_delay_hundredths)),
                    map.transparent);
        encode_box(colours, rect, map, over, news);
        put_image(map_.first_column[static_cast<std::size_t>(rect.left)],
                  map_.first_row[static_cast<std::size_t>(rect.top)], box_width_, box_height_,
                  global ? nullptr : &local_map_, std::max(2, map.bits()), compressed_);
        if (news) {
            shown_ = colours;
        }
        // A hold longer than one delay can say: transparent one-pixel images.
        for (hundredths -= max_delay_hundredths; hundredths > 0;
             hundredths -= max_delay_hundredths) {
            put_control(static_cast<int>(std::min<int64_t>(hundredths, max_delay_hundredths)),
                        global_map_.transparent);
            const uint8_t transparent[] = {global_map_.transparent};
            compressed_.clear();
            lzw_.encode(transparent, std::max(2, global_map_.bits()), compressed_);
            put_image(0, 0, 1, 1, nullptr, std::max(2, global_map_.bits()), compressed_);
        }
        put_out();
    }

    // The box's pixels at the output scale, compressed into compressed_. A pixel whose colour
    // the map lacks can only be one the change left alone: it is written transparent.
    void encode_box(const std::vector<Colour>& colours, Rect rect, const ColourMap& map, bool over,
                    bool news) {
        int left = map_.first_column[static_cast<std::size_t>(rect.left)];
        int right = map_.first_column[static_cast<std::size_t>(rect.right)];
        int top = map_.first_row[static_cast<std::size_t>(rect.top)];
        int bottom = map_.first_row[static_cast<std::size_t>(rect.bottom)];
        box_width_ = right - left;
        box_height_ = bottom - top;
        std::size_t width = static_cast<std::size_t>(box_width_);
        pixels_.resize(width * static_cast<std::size_t>(box_height_));
        unchanged_.resize(pixels_.size());
        int previous_row = -1;
        for (int y = top; y < bottom; ++y) {
            std::size_t line = static_cast<std::size_t>(y - top) * width;
            int row = map_.row[static_cast<std::size_t>(y)];
            if (row == previous_row) {
                std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(line - width), width,
                            pixels_.begin() + static_cast<std::ptrdiff_t>(line));
                std::copy_n(unchanged_.begin() + static_cast<std::ptrdiff_t>(line - width), width,
                            unchanged_.begin() + static_cast<std::ptrdiff_t>(line));
                continue;
            }
            previous_row = row;
            std::size_t source_row =
                static_cast<std::size_t>(row) * static_cast<std::size_t>(source_.width);
            Colour last = 0;
            uint8_t last_index = map.index_of(0);
            for (std::size_t x = 0; x < width; ++x) {
                std::size_t at =
                    source_row +
                    static_cast<std::size_t>(
                        map_.column[static_cast<std::size_t>(left + static_cast<int>(x))]);
                Colour colour = colours[at];
                if (colour != last) {
                    last = colour;
                    last_index = map.index_of(colour);
                }
                pixels_[line + x] = last_index;
                unchanged_[line + x] = !news || (over && shown_[at] == colour);
            }
        }
        if (!over) {
            std::fill(unchanged_.begin(), unchanged_.end(), uint8_t{0});
        }
        box_coder_.code(pixels_, unchanged_, width, map.transparent, std::max(2, map.bits()),
                        compressed_);
    }

    GifOptions options_;
    GifSink& sink_;
    Size source_;
    ScaleMap map_;
    std::string failure_;
    bool finished_ = false;
    bool header_written_ = false;
    std::vector<Colour> global_;        // mode 6's two colours, once a mode-6 frame came
    std::vector<Colour> first_palette_; // for a show with no mode-6 frame
    ColourMap global_map_;              // the global colour map as written
    ColourMap local_map_;
    std::vector<Colour> used_;
    std::vector<Colour> shown_; // the picture as the images written so far leave it
    std::vector<Colour> open_;  // the slot still taking frames
    int64_t open_slot_ = 0;
    bool open_filled_ = false;
    std::vector<Colour> accepted_; // the last change, waiting for its delay
    int64_t accepted_slot_ = 0;
    bool accepted_filled_ = false;
    double end_seconds_ = 0;
    // Reused from image to image.
    GifLzw lzw_;
    GifBoxCoder box_coder_;
    std::vector<uint8_t> pixels_, unchanged_, compressed_, out_;
    int box_width_ = 0, box_height_ = 0;
};

GifWriter::GifWriter(const GifOptions& options, GifSink& sink)
    : encoder_(std::make_unique<Encoder>(options, sink)) {}

GifWriter::~GifWriter() = default;

void GifWriter::take(const IndexedImage& image, uint8_t mode, double seconds, bool changed) {
    encoder_->take(image, mode, seconds, changed);
}

void GifWriter::finish() {
    encoder_->finish();
}

const std::string& GifWriter::failure() const {
    return encoder_->failure();
}

} // namespace host
