// The GIF recorder: the GIF writer's bytes into a file under a hidden name until the show is
// over, and the errors of that file named with its path.
#include "gif_writer.h"
#include "partial_file.h"
#include "progress.h"
#include "recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <span>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace host {

namespace {

namespace fs = std::filesystem;

// The recorder is its own writer's sink: take() hands frames to writer_, which encodes them and
// calls back into write(), and that puts the bytes into file_. A non-null file_ is what marks a
// recording as under way: open() sets it, finish() and abandon() clear it.
class GifRecorder : public Recorder, private GifSink {
  public:
    explicit GifRecorder(const RecordOptions& options)
        : options_(options), partial_(partial_path(options.path)) {}

    // After finish() file_ is null, so only a recording that was opened and never ended is thrown
    // away here.
    ~GifRecorder() override {
        if (file_) {
            abandon();
        }
    }

    std::string open() override {
        if (std::string error = check_destination(options_.path, options_.force); !error.empty()) {
            return error;
        }
        remove_abandoned_partials(options_.path);
        // A recording is as shareable as any file the user makes.
        int fd = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            return options_.path.string() + ": " + std::strerror(errno);
        }
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            // The message is built first because close and remove may change errno. No stream took
            // over the descriptor, so it is closed by hand.
            std::string error = options_.path.string() + ": " + std::strerror(errno);
            ::close(fd);
            std::error_code ignored;
            fs::remove(partial_, ignored);
            return error;
        }
        // GifSink is a private base, so the conversion has to be made here; emplace could not make
        // it.
        writer_.emplace(GifOptions{options_.square, options_.loop}, static_cast<GifSink&>(*this));
        return {};
    }

    void report_to(std::FILE* to, bool during_show) override {
        progress_.report_to(to, during_show);
    }

    void take(const Published& published) override {
        if (!file_) {
            return;
        }
        writer_->take(*published.image, published.frame.mode, published.frame.seconds,
                      published.changed);
        // The writer holds a picture back until its delay is known, so the bytes counted here are
        // often those of an earlier frame, or 0.
        progress_.took(options_.path.string(), published.frame.seconds, published.changed,
                       std::exchange(unreported_, 0));
    }

    std::string finish() override {
        if (!file_) {
            return "the GIF recording was never opened";
        }
        progress_.end();
        // The last image and the trailer still go through write(), so file_ must stay open until
        // this returns.
        writer_->finish();
        std::string failed = failure();
        bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
        // fclose may overwrite errno, so the flush's value is kept. The writer's own failure comes
        // first, then the flush's, then the close's.
        int flush_errno = errno;
        bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (failed.empty() && (!flushed || !closed)) {
            failed = options_.path.string() + ": " + std::strerror(flushed ? errno : flush_errno);
        }
        return end_partial(partial_, options_.path, failed, options_.force);
    }

    void abandon() override {
        progress_.end();
        if (file_) {
            std::fclose(file_);
            file_ = nullptr;
        }
        std::error_code ignored;
        fs::remove(partial_, ignored);
    }

    std::string failure() const override {
        if (!writer_ || writer_->failure().empty()) {
            return {};
        }
        return options_.path.string() + ": " + writer_->failure();
    }

  private:
    // A non-empty return becomes the writer's failure, after which it takes no more frames. fwrite
    // buffers, so a full disk may show only at the flush in finish().
    std::string write(std::span<const uint8_t> bytes) override {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            return std::strerror(errno);
        }
        unreported_ += bytes.size();
        return {};
    }

    RecordOptions options_;
    fs::path partial_;
    std::FILE* file_ = nullptr;
    std::optional<GifWriter> writer_;
    WrittenSoFar progress_;
    uint64_t unreported_ = 0; // bytes written since the progress last heard
};

} // namespace

std::unique_ptr<Recorder> make_gif_recorder(const RecordOptions& options) {
    return std::make_unique<GifRecorder>(options);
}

} // namespace host
