// A recording's progress as one line on a terminal, redrawn in place and cleared at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// What a recording has made so far.
struct Progress {
    double seconds = 0;                  // of the show, in the file
    std::optional<double> total_seconds; // the show's length, once it is known
    int64_t frames = 0;
    uint64_t bytes = 0; // the file's size
};

// "show.mp4: 4.2 s of 11.5 s, 252 frames, 1.2 MB"
std::string progress_text(std::string_view name, const Progress& progress);

// "1.2 MB", "340 kB", "512 B": decimal units, as ffmpeg and ls -h --si count.
std::string size_text(uint64_t bytes);

class ProgressLine {
  public:
    using Clock = std::chrono::steady_clock;

    // Says nothing unless `to` is a terminal. A recording that is over within `delay` never
    // shows a line, so the quick ones stay silent.
    explicit ProgressLine(std::FILE* to, Clock::duration delay = std::chrono::milliseconds(500));
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Whether a line may appear at all.
    bool on() const { return to_ != nullptr; }
    // Whether a redraw is due: cheap, for callers that must first gather the figures.
    bool due(Clock::time_point now = Clock::now()) const;
    // Draws `text` over the line before.
    void draw(std::string_view text);
    // Takes the line away, leaving the cursor where the line began.
    void clear();

  private:
    std::FILE* to_ = nullptr; // null: silent
    Clock::time_point first_;
    std::optional<Clock::time_point> drawn_;
};

// The progress of a recording that writes the frames as they come (a GIF, a frame
// directory): a line only while the show runs without a live display, of what was written.
class WrittenSoFar {
  public:
    void report_to(std::FILE* to, bool during_show) {
        if (during_show) {
            line_.emplace(to);
        }
    }
    // After each frame taken; `bytes` more were written for it.
    void took(std::string_view name, double seconds, bool changed, uint64_t bytes) {
        made_.seconds = seconds;
        made_.frames += changed ? 1 : 0;
        made_.bytes += bytes;
        if (line_ && line_->due()) {
            line_->draw(progress_text(name, made_));
        }
    }
    // Takes the line away: the recording is finishing or abandoned.
    void end() { line_.reset(); }

  private:
    std::optional<ProgressLine> line_;
    Progress made_;
};

} // namespace host
