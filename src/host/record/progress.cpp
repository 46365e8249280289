// The progress line: throttled redraws with a carriage return, erased with an ANSI clear.
#include "progress.h"

#include <cmath>
#include <unistd.h>

namespace host {

namespace {

// A few redraws a second read as steady without costing anything.
constexpr auto redraw_every = std::chrono::milliseconds(200);

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

std::string size_text(uint64_t bytes) {
    if (bytes < 1000) {
        return std::to_string(bytes) + " B";
    }
    if (bytes < 1'000'000) {
        return std::to_string((bytes + 500) / 1000) + " kB";
    }
    if (bytes < 1'000'000'000) {
        return fixed(static_cast<double>(bytes) / 1e6, 1) + " MB";
    }
    return fixed(static_cast<double>(bytes) / 1e9, 2) + " GB";
}

std::string progress_text(std::string_view name, const Progress& progress) {
    std::string text(name);
    text += ": " + fixed(progress.seconds, 1) + " s";
    if (progress.total_seconds) {
        text += " of " + fixed(*progress.total_seconds, 1) + " s";
    }
    text += ", " + std::to_string(progress.frames) + (progress.frames == 1 ? " frame" : " frames");
    text += ", " + size_text(progress.bytes);
    return text;
}

ProgressLine::ProgressLine(std::FILE* to, Clock::duration delay)
    : to_(to != nullptr && ::isatty(::fileno(to)) ? to : nullptr), first_(Clock::now() + delay) {}

bool ProgressLine::due(Clock::time_point now) const {
    return to_ != nullptr && now >= first_ && (!drawn_ || now - *drawn_ >= redraw_every);
}

void ProgressLine::draw(std::string_view text) {
    if (to_ == nullptr) {
        return;
    }
    // \033[K clears what a longer line before left to the right.
    std::fprintf(to_, "\rmode6: %.*s\033[K", static_cast<int>(text.size()), text.data());
    std::fflush(to_);
    drawn_ = Clock::now();
}

void ProgressLine::clear() {
    if (to_ != nullptr && drawn_) {
        std::fputs("\r\033[K", to_);
        std::fflush(to_);
        drawn_.reset();
    }
}

} // namespace host
