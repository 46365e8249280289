// Recording the show as video through ffmpeg: raw RGB frames on a constant 60 fps
// timeline piped to its standard input.
#include "child.h"
#include "host/app/signals.h"
#include "host/image/scale.h"
#include "machine/clock.h"
#include "partial_file.h"
#include "recorder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace host {

namespace {

namespace fs = std::filesystem;

constexpr int frames_per_second = 60;
constexpr double refresh_seconds = machine::Clock::refresh_seconds(1);
constexpr const char* ffmpeg = "ffmpeg";
// ffmpeg lists its encoders in a tenth of a second; one that takes this long has hung.
constexpr std::chrono::seconds check_limit{5};
// After a request to quit, what ffmpeg has to take the last frames and finish the file.
constexpr std::chrono::seconds quit_grace{5};
// ffmpeg, having closed its input, to exit.
constexpr std::chrono::seconds gone_limit{5};
// How often a write waiting on ffmpeg looks for a request to quit.
constexpr int poll_ms = 20;

struct Format {
    std::string_view extension;
    std::string_view encoder;
    std::vector<std::string> arguments; // after the input, before the output file
};

std::optional<Format> format_for(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mp4") {
        // yuv420p and the moov atom first: what browsers play, and start before the end.
        return Format{".mp4",
                      "libx264",
                      {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-tune", "animation",
                       "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f", "mp4"}};
    }
    if (extension == ".webm") {
        return Format{".webm",
                      "libvpx-vp9",
                      {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "30", "-deadline", "realtime",
                       "-cpu-used", "8", "-row-mt", "1", "-pix_fmt", "yuv420p", "-f", "webm"}};
    }
    if (extension == ".mkv") {
        // Planar RGB keeps every pixel exactly.
        return Format{
            ".mkv", "ffv1", {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "gbrp", "-f", "matroska"}};
    }
    return std::nullopt;
}

std::string read_all(int fd) {
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    std::array<char, 4096> buffer;
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return text;
}

// The last non-empty line of what ffmpeg said.
std::string last_line(const std::string& text) {
    std::size_t end = text.find_last_not_of("\r\n \t");
    if (end == std::string::npos) {
        return {};
    }
    std::size_t start = text.find_last_of("\r\n", end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

// An unnamed temporary file for ffmpeg's messages.
int message_file() {
    std::FILE* file = std::tmpfile();
    if (!file) {
        return -1;
    }
    int fd = ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0);
    std::fclose(file);
    return fd;
}

bool quit_requested() {
    return quit_signal_status() >= 0;
}

// Whether `program` runs and has `encoder`: an error text, or empty. A request to quit ends
// the check at once, with an error text the start-up does not show.
std::string check_ffmpeg(const std::string& program, std::string_view encoder) {
    int out = message_file();
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (out < 0 || null < 0) {
        ::close(out);
        ::close(null);
        return "cannot run ffmpeg: " + std::string(std::strerror(errno));
    }
    std::string error;
    std::optional<Child> child =
        Child::start({program, "-hide_banner", "-encoders"}, null, out, null, error);
    if (!child) {
        error = "ffmpeg is needed to record video and could not be run (" + program + ": " + error +
                "); install it or record a .gif";
    } else if (std::optional<int> status =
                   child->wait(ChildClock::now() + check_limit, quit_requested);
               !status) {
        child->end();
        error = quit_requested() ? "the check of ffmpeg was interrupted"
                                 : "ffmpeg did not answer within " +
                                       std::to_string(check_limit.count()) + " s: " + program;
    } else if (*status != 0) {
        error = "ffmpeg is needed to record video and does not run (" + program + ": exit status " +
                std::to_string(*status) + ")";
    } else if (read_all(out).find(" " + std::string(encoder) + " ") == std::string::npos) {
        error = "this ffmpeg has no " + std::string(encoder) + " encoder: " + program;
    }
    ::close(out);
    ::close(null);
    return error;
}

class VideoRecorder : public Recorder {
  public:
    explicit VideoRecorder(const RecordOptions& options)
        : options_(options), partial_(partial_path(options.path)),
          map_(make_scale_map({frame_width, frame_height},
                              options.square ? video_size_square : video_size)),
          picture_(static_cast<std::size_t>(map_.target.width) *
                   static_cast<std::size_t>(map_.target.height) * 3) {}

    ~VideoRecorder() override {
        if (child_) {
            abandon();
        }
    }

    std::string open() override {
        std::optional<Format> format = format_for(options_.path);
        if (!format) {
            return options_.path.string() + " is not a video name (.mp4, .webm, .mkv)";
        }
        if (std::string error = check_destination(options_.path, options_.force); !error.empty()) {
            return error;
        }
        remove_abandoned_partials(options_.path);
        std::string program = find_on_path(ffmpeg);
        if (program.empty()) {
            return "ffmpeg is needed to record video and is not on PATH; install it or record "
                   "a .gif";
        }
        if (std::string error = check_ffmpeg(program, format->encoder); !error.empty()) {
            return error;
        }
        std::vector<std::string> arguments{program,
                                           "-hide_banner",
                                           "-loglevel",
                                           "error",
                                           "-f",
                                           "rawvideo",
                                           "-pixel_format",
                                           "rgb24",
                                           "-video_size",
                                           std::to_string(map_.target.width) + "x" +
                                               std::to_string(map_.target.height),
                                           "-framerate",
                                           std::to_string(frames_per_second),
                                           "-i",
                                           "pipe:0"};
        arguments.insert(arguments.end(), format->arguments.begin(), format->arguments.end());
        arguments.insert(arguments.end(), {"-y", partial_.string()});

        int pipe_ends[2];
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
            return "cannot start ffmpeg: " + std::string(std::strerror(errno));
        }
        messages_ = message_file();
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        std::string error = std::strerror(errno);
        if (messages_ >= 0 && null >= 0) {
            child_ = Child::start(arguments, pipe_ends[0], null, messages_, error);
        }
        ::close(pipe_ends[0]);
        ::close(null);
        if (!child_) {
            ::close(pipe_ends[1]);
            return "cannot start ffmpeg (" + program + "): " + error;
        }
        to_ffmpeg_ = pipe_ends[1];
        // A write waits on ffmpeg with an eye on a request to quit.
        ::fcntl(to_ffmpeg_, F_SETFL, ::fcntl(to_ffmpeg_, F_GETFL) | O_NONBLOCK);
        return {};
    }

    void take(const Published& published) override {
        if (!child_ || !failure_.empty()) {
            return;
        }
        const machine::Frame& frame = published.frame;
        // The picture so far holds until this frame's time; then this frame shows.
        emit_until(frame.seconds);
        if (!have_picture_ || published.changed) {
            scale_to_rgb(*published.image, map_, picture_);
            have_picture_ = true;
        }
        end_seconds_ = frame.seconds + refresh_seconds;
    }

    std::string finish() override {
        if (!child_) {
            return failure_.empty() ? "the video recording was never started" : failure_;
        }
        if (failure_.empty()) {
            emit_until(end_seconds_);
            // At least one frame, unless feeding the frames before it already failed.
            if (written_ == 0 && have_picture_ && failure_.empty()) {
                put(picture_);
            }
        }
        if (child_) {
            ::close(to_ffmpeg_);
            to_ffmpeg_ = -1;
            // A long encode may take its time; after a request to quit it has a little.
            std::optional<int> status = wait_for_ffmpeg();
            if (!status) {
                child_->end();
                status = 0;
                failure_ = "ffmpeg did not finish " + options_.path.string() + " within " +
                           std::to_string(quit_grace.count()) + " s of the request to quit";
            }
            child_.reset();
            if (failure_.empty() && *status != 0) {
                failure_ = ffmpeg_failed(*status);
            }
        }
        ::close(messages_);
        messages_ = -1;
        return end_partial(partial_, options_.path, failure_, options_.force);
    }

    void abandon() override {
        if (to_ffmpeg_ >= 0) {
            ::close(to_ffmpeg_);
            to_ffmpeg_ = -1;
        }
        child_.reset(); // ended before its file goes
        if (messages_ >= 0) {
            ::close(messages_);
            messages_ = -1;
        }
        std::error_code ignored;
        fs::remove(partial_, ignored);
    }

    std::string failure() const override { return failure_; }

  private:
    // Whether a request to quit has come, noting when it was first seen.
    bool quit_seen() {
        if (!quit_since_ && quit_requested()) {
            quit_since_ = ChildClock::now();
        }
        return quit_since_.has_value();
    }

    // Until when ffmpeg may still be waited for: for ever, or a while after a quit.
    std::optional<ChildClock::time_point> wait_limit() {
        if (!quit_seen()) {
            return std::nullopt;
        }
        return *quit_since_ + quit_grace;
    }

    // ffmpeg's status once it ends, or empty when it did not end in time.
    std::optional<int> wait_for_ffmpeg() {
        for (;;) {
            std::optional<ChildClock::time_point> limit = wait_limit();
            std::optional<int> status = child_->wait(limit, [&] { return !limit && quit_seen(); });
            if (status || limit) {
                return status;
            }
        }
    }

    // Output frame k shows at k / 60 s: repeats the picture for every frame before `seconds`.
    void emit_until(double seconds) {
        if (!have_picture_) {
            // Nothing shown yet: the timeline starts with the first frame.
            return;
        }
        auto until = static_cast<int64_t>(std::ceil(seconds * frames_per_second - 1e-6));
        while (written_ < until && failure_.empty()) {
            put(picture_);
        }
    }

    // Ends the recording at a failure: ffmpeg ended, its file removed.
    void fail(std::string reason) {
        ::close(to_ffmpeg_);
        to_ffmpeg_ = -1;
        child_.reset();
        failure_ = std::move(reason);
        std::error_code ignored;
        fs::remove(partial_, ignored);
    }

    void put(std::span<const uint8_t> bytes) {
        if (to_ffmpeg_ < 0) {
            return; // the recording has failed already
        }
        while (!bytes.empty()) {
            ssize_t wrote = write_without_sigpipe(to_ffmpeg_, bytes.data(), bytes.size());
            if (wrote >= 0) {
                bytes = bytes.subspan(static_cast<std::size_t>(wrote));
                continue;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {
                // ffmpeg is busy: a slow encode holds the show back, but a request to quit
                // gives it only a while.
                std::optional<ChildClock::time_point> limit = wait_limit();
                if (limit && ChildClock::now() >= *limit) {
                    fail("ffmpeg did not take the rest of " + options_.path.string() + " within " +
                         std::to_string(quit_grace.count()) + " s of the request to quit");
                    return;
                }
                pollfd writable{to_ffmpeg_, POLLOUT, 0};
                ::poll(&writable, 1, poll_ms);
                continue;
            }
            // EPIPE included (SIGPIPE is ignored): ffmpeg has gone; its status says why.
            int error = errno;
            ::close(to_ffmpeg_);
            to_ffmpeg_ = -1;
            std::optional<int> status = child_->wait(ChildClock::now() + gone_limit, nullptr);
            if (!status) {
                status = child_->end();
            }
            int code = status.value_or(-1);
            fail(code != 0 ? ffmpeg_failed(code)
                           : "could not feed ffmpeg: " + std::string(std::strerror(error)));
            return;
        }
        ++written_;
    }

    std::string ffmpeg_failed(int status) const {
        std::string said = messages_ >= 0 ? last_line(read_all(messages_)) : "";
        return "ffmpeg failed to record " + options_.path.string() + " (exit status " +
               std::to_string(status) + ")" + (said.empty() ? "" : ": " + said);
    }

    RecordOptions options_;
    fs::path partial_;
    ScaleMap map_;
    std::vector<uint8_t> picture_; // the newest frame, scaled
    bool have_picture_ = false;
    int64_t written_ = 0; // output frames sent
    double end_seconds_ = 0;
    std::optional<Child> child_;
    int to_ffmpeg_ = -1;
    int messages_ = -1;
    std::optional<ChildClock::time_point> quit_since_; // when a request to quit was seen
    std::string failure_;
};

} // namespace

std::unique_ptr<Recorder> make_video_recorder(const RecordOptions& options) {
    return std::make_unique<VideoRecorder>(options);
}

} // namespace host
