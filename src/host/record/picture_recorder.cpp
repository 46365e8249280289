// Recording one frame as a PNG, as a frame directory writes each of its frames.
#include "host/image/png_write.h"
#include "partial_file.h"
#include "recorder.h"

#include <system_error>

namespace host {

namespace {

// Writes the first frame it is given to a hidden partial file, which takes the requested name only
// in finish(). Calls run open, take, finish; frames that come before a successful open are
// dropped. An error in writing is held in failure_ until finish() returns it.
class PictureRecorder : public Recorder {
  public:
    explicit PictureRecorder(const RecordOptions& options)
        : options_(options), partial_(partial_path(options.path)) {}
    ~PictureRecorder() override {
        if (!finished_) {
            abandon();
        }
    }

    std::string open() override {
        if (std::string error = check_destination(options_.path, options_.force); !error.empty()) {
            return error;
        }
        // Comes after the check, so a refused destination has nothing beside it removed.
        remove_abandoned_partials(options_.path);
        opened_ = true;
        return {};
    }

    void take(const Published& published) override {
        // A failed write is not tried again with a later frame.
        if (!opened_ || written_ || !failure_.empty()) {
            return;
        }
        std::optional<PixelAspect> aspect;
        if (!options_.square) {
            aspect = pixel_aspect_of(published.image->width, published.image->height);
        }
        // An empty text means success, so from here either written_ or failure_ is set.
        failure_ = write_png(partial_, *published.image, aspect);
        written_ = failure_.empty();
    }

    std::string finish() override {
        if (!opened_) {
            return options_.path.string() + ": the recording was not opened";
        }
        // Without this, end_partial would try to move a file that was not made.
        if (!written_ && failure_.empty()) {
            failure_ = options_.path.string() + ": no frame was shown to record";
        }
        // Keeps the destructor from removing a partial that end_partial leaves in place, as when
        // `-2` to `-999` are all taken.
        finished_ = true;
        return end_partial(partial_, options_.path, failure_, options_.force);
    }

    void abandon() override {
        std::error_code ignored;
        std::filesystem::remove(partial_, ignored);
        finished_ = true;
    }

    std::string failure() const override { return failure_; }
    bool all_taken() const override { return written_; }

  private:
    RecordOptions options_;
    std::filesystem::path partial_;
    bool opened_ = false;
    bool written_ = false;
    bool finished_ = false;
    std::string failure_;
};

} // namespace

std::unique_ptr<Recorder> make_picture_recorder(const RecordOptions& options) {
    return std::make_unique<PictureRecorder>(options);
}

} // namespace host
