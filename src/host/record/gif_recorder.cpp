// Recording the show as an animated GIF: each change as the rectangle it touched, on a
// 50 frames-a-second timeline.
//
// GIF delays count hundredths of a second and players treat delays under 2 as "as fast as
// you can", so frames are placed on slots of 2 hundredths: a frame goes to the slot nearest
// its time, the last frame of a slot wins, and a slot that changes nothing extends the delay
// of the image before it. Every image then starts exactly at its slot, so the GIF's clock
// never drifts from the frames' own.
//
// Colours: the global colour map holds the two colours of mode 6 as --monitor shows them
// (from the first mode-6 frame). Frames are compared by colour, not by index; an image whose
// changed rectangle holds a colour outside the global map (text-mode colours, or a changed
// foreground) brings a local colour map of the colours it uses.
#include "host/image/scale.h"
#include "machine/clock.h"
#include "partial_file.h"
#include "recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace host {

namespace {

namespace fs = std::filesystem;

constexpr int slots_per_second = 50;
constexpr int hundredths_per_slot = 100 / slots_per_second;
constexpr int max_delay_hundredths = 65'535;
constexpr double refresh_seconds = machine::Clock::refresh_seconds(1);
constexpr int global_colours = 2;

using Colour = uint32_t; // 0xRRGGBB

Colour pack(Rgb rgb) {
    return (Colour{rgb.r} << 16) | (Colour{rgb.g} << 8) | Colour{rgb.b};
}

GifColorType unpack(Colour colour) {
    return {static_cast<GifByteType>(colour >> 16), static_cast<GifByteType>(colour >> 8),
            static_cast<GifByteType>(colour)};
}

// One frame as colours, 640x200, at its slot.
struct Slot {
    int64_t slot = 0;
    std::vector<Colour> colours;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
};

std::string gif_error(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "error " + std::to_string(code);
}

class GifRecorder : public Recorder {
  public:
    explicit GifRecorder(const RecordOptions& options)
        : options_(options), partial_(partial_path(options.path)),
          map_(make_scale_map({frame_width, frame_height},
                              options.square ? gif_size_square : gif_size)) {}

    ~GifRecorder() override {
        if (gif_) {
            abandon();
        }
    }

    std::string open() override {
        if (std::string error = check_destination(options_.path, options_.force); !error.empty()) {
            return error;
        }
        remove_abandoned_partials(options_.path);
        // giflib's own open would make the file private; a recording is as shareable as any.
        int fd = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            return options_.path.string() + ": " + std::strerror(errno);
        }
        int error = 0;
        gif_ = EGifOpenFileHandle(fd, &error);
        if (!gif_) {
            ::close(fd);
            std::error_code ignored;
            fs::remove(partial_, ignored);
            return options_.path.string() + ": " + gif_error(error);
        }
        EGifSetGifVersion(gif_, true); // graphics control extensions need GIF89a
        return {};
    }

    void take(const Published& published) override {
        if (!gif_ || !failure_.empty()) {
            return;
        }
        const machine::Frame& frame = published.frame;
        const IndexedImage& image = *published.image;
        if (global_.empty() && frame.mode == machine::mode_graphics_640x200) {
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
        end_seconds_ = frame.seconds + refresh_seconds;
        int64_t slot = static_cast<int64_t>(std::llround(frame.seconds * slots_per_second));
        if (open_ && slot <= open_->slot) {
            if (published.changed) {
                fill(open_->colours, image); // a later frame of the same slot wins
            }
            return;
        }
        if (open_) {
            settle(std::move(*open_));
        }
        open_ = Slot{slot, {}};
        fill(open_->colours, image);
    }

    std::string finish() override {
        if (!gif_) {
            return failure_.empty() ? "the GIF recording was never opened" : failure_;
        }
        if (failure_.empty()) {
            if (open_) {
                settle(std::move(*open_));
                open_.reset();
            }
            if (!accepted_) {
                // A show that never drew: one black image, so the file is still a picture.
                accepted_ = Slot{0, std::vector<Colour>(pixel_count(), 0)};
            }
            int64_t end_slot = std::max<int64_t>(std::llround(end_seconds_ * slots_per_second),
                                                 accepted_->slot + 1);
            write(*accepted_, end_slot - accepted_->slot);
        }
        int error = 0;
        int closed = EGifCloseFile(gif_, &error);
        gif_ = nullptr;
        if (failure_.empty() && closed != GIF_OK) {
            failure_ = options_.path.string() + ": " + gif_error(error);
        }
        return end_partial(partial_, options_.path, failure_, options_.force);
    }

    void abandon() override {
        if (gif_) {
            int error = 0;
            EGifCloseFile(gif_, &error);
            gif_ = nullptr;
        }
        std::error_code ignored;
        fs::remove(partial_, ignored);
    }

    std::string failure() const override { return failure_; }

  private:
    static std::size_t pixel_count() {
        return static_cast<std::size_t>(frame_width) * static_cast<std::size_t>(frame_height);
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

    // A slot is over: keep it if it changed the picture, and write the one before it now that
    // its delay is known.
    void settle(Slot slot) {
        if (accepted_ && slot.colours == accepted_->colours) {
            return;
        }
        if (accepted_) {
            write(*accepted_, slot.slot - accepted_->slot);
            if (!failure_.empty()) {
                return;
            }
        }
        accepted_ = std::move(slot);
    }

    Rect changed(const std::vector<Colour>& colours) const {
        if (shown_.empty()) {
            return {0, 0, frame_width, frame_height};
        }
        Rect rect{frame_width, frame_height, 0, 0};
        for (int y = 0; y < frame_height; ++y) {
            auto row = colours.begin() + static_cast<std::ptrdiff_t>(y) * frame_width;
            auto before = shown_.begin() + static_cast<std::ptrdiff_t>(y) * frame_width;
            auto left = std::mismatch(row, row + frame_width, before).first;
            if (left == row + frame_width) {
                continue;
            }
            auto right = std::mismatch(std::make_reverse_iterator(row + frame_width),
                                       std::make_reverse_iterator(row),
                                       std::make_reverse_iterator(before + frame_width))
                             .first.base();
            rect.left = std::min(rect.left, static_cast<int>(left - row));
            rect.right = std::max(rect.right, static_cast<int>(right - row));
            rect.top = std::min(rect.top, y);
            rect.bottom = y + 1;
        }
        return rect;
    }

    bool put_header() {
        std::vector<Colour> palette = global_.empty() ? first_palette_ : global_;
        palette.resize(std::max<std::size_t>(palette.size(), global_colours));
        std::size_t size = 2;
        while (size < palette.size()) {
            size *= 2;
        }
        palette.resize(size, 0);
        global_index_ = palette;
        std::vector<GifColorType> colours;
        for (Colour colour : palette) {
            colours.push_back(unpack(colour));
        }
        ColorMapObject* map = GifMakeMapObject(static_cast<int>(size), colours.data());
        int put = EGifPutScreenDesc(gif_, map_.target.width, map_.target.height, 8, 0, map);
        GifFreeMapObject(map);
        if (put != GIF_OK) {
            return fail();
        }
        if (options_.loop) {
            const GifByteType loop_for_ever[3] = {1, 0, 0};
            if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
                EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
                EGifPutExtensionBlock(gif_, 3, loop_for_ever) != GIF_OK ||
                EGifPutExtensionTrailer(gif_) != GIF_OK) {
                return fail();
            }
        }
        header_written_ = true;
        return true;
    }

    bool fail() {
        failure_ = options_.path.string() + ": " + gif_error(gif_->Error);
        return false;
    }

    bool put_delay(int hundredths) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = hundredths;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        return EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK || fail();
    }

    // Writes the part of `slot` that differs from what is shown, held for `slots`.
    void write(const Slot& slot, int64_t slots) {
        if (!header_written_ && !put_header()) {
            return;
        }
        Rect rect = changed(slot.colours);
        if (rect.empty()) {
            rect = {0, 0, 1, 1}; // only the delay is news; GIF has no image without pixels
        }
        // The colours of the rectangle, and whether the global map has them all.
        std::vector<Colour> used;
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left; x < rect.right; ++x) {
                Colour colour = slot.colours[static_cast<std::size_t>(y) * frame_width +
                                             static_cast<std::size_t>(x)];
                if (std::find(used.begin(), used.end(), colour) == used.end()) {
                    used.push_back(colour);
                }
            }
        }
        bool global = std::all_of(used.begin(), used.end(), [&](Colour colour) {
            return std::find(global_index_.begin(), global_index_.end(), colour) !=
                   global_index_.end();
        });
        const std::vector<Colour>& palette = global ? global_index_ : padded(used);
        int64_t hundredths = slots * hundredths_per_slot;
        if (!put_delay(static_cast<int>(std::min<int64_t>(hundredths, max_delay_hundredths))) ||
            !put_rect(slot.colours, rect, palette, !global)) {
            return;
        }
        shown_ = slot.colours;
        // A hold longer than one delay can say: one-pixel images of what is shown.
        Colour corner = shown_.front();
        bool corner_global =
            std::find(global_index_.begin(), global_index_.end(), corner) != global_index_.end();
        for (hundredths -= max_delay_hundredths; hundredths > 0;
             hundredths -= max_delay_hundredths) {
            const std::vector<Colour>& hold = corner_global ? global_index_ : padded({corner});
            if (!put_delay(static_cast<int>(std::min<int64_t>(hundredths, max_delay_hundredths))) ||
                !put_rect(shown_, {0, 0, 1, 1}, hold, !corner_global)) {
                return;
            }
        }
    }

    const std::vector<Colour>& padded(std::vector<Colour> colours) {
        std::size_t size = 2;
        while (size < colours.size()) {
            size *= 2;
        }
        colours.resize(size, 0);
        local_ = std::move(colours);
        return local_;
    }

    bool put_rect(const std::vector<Colour>& colours, Rect rect, const std::vector<Colour>& palette,
                  bool local) {
        // A source colour not in `palette` can only be outside the rectangle.
        auto index_of = [&](Colour colour) {
            auto at = std::find(palette.begin(), palette.end(), colour);
            return static_cast<GifPixelType>(at == palette.end() ? 0 : at - palette.begin());
        };
        int left = map_.first_column[static_cast<std::size_t>(rect.left)];
        int right = map_.first_column[static_cast<std::size_t>(rect.right)];
        int top = map_.first_row[static_cast<std::size_t>(rect.top)];
        int bottom = map_.first_row[static_cast<std::size_t>(rect.bottom)];
        ColorMapObject* map = nullptr;
        if (local) {
            std::vector<GifColorType> entries;
            for (Colour colour : palette) {
                entries.push_back(unpack(colour));
            }
            map = GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
        }
        int put = EGifPutImageDesc(gif_, left, top, right - left, bottom - top, false, map);
        GifFreeMapObject(map);
        if (put != GIF_OK) {
            return fail();
        }
        std::vector<GifPixelType> line(static_cast<std::size_t>(right - left));
        int previous_row = -1;
        for (int y = top; y < bottom; ++y) {
            int row = map_.row[static_cast<std::size_t>(y)];
            if (row != previous_row) {
                for (int x = left; x < right; ++x) {
                    int column = map_.column[static_cast<std::size_t>(x)];
                    line[static_cast<std::size_t>(x - left)] =
                        index_of(colours[static_cast<std::size_t>(row) * frame_width +
                                         static_cast<std::size_t>(column)]);
                }
                previous_row = row;
            }
            if (EGifPutLine(gif_, line.data(), static_cast<int>(line.size())) != GIF_OK) {
                return fail();
            }
        }
        return true;
    }

    RecordOptions options_;
    fs::path partial_;
    ScaleMap map_;
    GifFileType* gif_ = nullptr;
    std::string failure_;
    bool header_written_ = false;
    std::vector<Colour> global_;        // mode 6's two colours, once a mode-6 frame came
    std::vector<Colour> first_palette_; // for a show with no mode-6 frame
    std::vector<Colour> global_index_;  // the global colour map as written
    std::vector<Colour> local_;
    std::vector<Colour> shown_;    // the picture as the images written so far leave it
    std::optional<Slot> open_;     // the slot still taking frames
    std::optional<Slot> accepted_; // the last change, waiting for its delay
    double end_seconds_ = 0;
};

} // namespace

std::unique_ptr<Recorder> make_gif_recorder(const RecordOptions& options) {
    return std::make_unique<GifRecorder>(options);
}

} // namespace host
