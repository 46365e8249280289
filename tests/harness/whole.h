// Whether a recording left behind is whole: a GIF's blocks to its trailer, a PNG's chunks
// with their checksums to IEND, a frame directory's index against its files, and a video
// decoded to its end by ffmpeg.
#pragma once

#include "harness/process.h"
#include "harness/recording.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

namespace harness {

// Walks a GIF from its header to its trailer; the number of images and the sum of their
// delays in hundredths of a second, or a failure saying where the walk broke off.
inline testing::AssertionResult whole_gif(const fs::path& path, int* images = nullptr,
                                          long* hundredths = nullptr) {
    if (hundredths != nullptr) {
        *hundredths = 0;
    }
    std::string gif = slurp(path);
    std::size_t at = 0;
    auto fail = [&](const char* what) {
        return testing::AssertionFailure()
               << path << ": " << what << " at byte " << at << " of " << gif.size();
    };
    auto byte = [&](std::size_t offset) { return static_cast<uint8_t>(gif[offset]); };
    if (gif.size() < 13 || (gif.compare(0, 6, "GIF89a") != 0 && gif.compare(0, 6, "GIF87a") != 0)) {
        return fail("no GIF header");
    }
    int width = byte(6) | byte(7) << 8, height = byte(8) | byte(9) << 8;
    at = 13;
    if ((byte(10) & 0x80) != 0) {
        at += 3u << ((byte(10) & 7) + 1);
    }
    auto sub_blocks = [&] {
        while (at < gif.size() && byte(at) != 0) {
            at += 1u + byte(at);
        }
        ++at; // the terminator
        return at <= gif.size();
    };
    int count = 0;
    for (;;) {
        if (at >= gif.size()) {
            return fail("no trailer");
        }
        uint8_t kind = byte(at);
        if (kind == 0x3B) {
            break;
        }
        if (kind == 0x21) {
            // A graphics control extension: label F9, 4 bytes, the delay in bytes 2 and 3.
            if (hundredths != nullptr && at + 8 <= gif.size() && byte(at + 1) == 0xF9 &&
                byte(at + 2) == 4) {
                *hundredths += byte(at + 4) | byte(at + 5) << 8;
            }
            at += 2;
            if (!sub_blocks()) {
                return fail("an extension cut short");
            }
        } else if (kind == 0x2C) {
            if (at + 10 > gif.size()) {
                return fail("an image descriptor cut short");
            }
            int left = byte(at + 1) | byte(at + 2) << 8, top = byte(at + 3) | byte(at + 4) << 8;
            int w = byte(at + 5) | byte(at + 6) << 8, h = byte(at + 7) | byte(at + 8) << 8;
            if (w == 0 || h == 0 || left + w > width || top + h > height) {
                return fail("an image outside the screen");
            }
            uint8_t packed = byte(at + 9);
            at += 10;
            if ((packed & 0x80) != 0) {
                at += 3u << ((packed & 7) + 1);
            }
            if (at >= gif.size() || byte(at) < 2 || byte(at) > 8) {
                return fail("no LZW code size");
            }
            ++at;
            if (!sub_blocks()) {
                return fail("image data cut short");
            }
            ++count;
        } else {
            return fail("an unknown block");
        }
    }
    if (at + 1 != gif.size()) {
        return fail("bytes after the trailer");
    }
    if (count == 0) {
        return fail("no image");
    }
    if (images != nullptr) {
        *images = count;
    }
    return testing::AssertionSuccess();
}

inline uint32_t crc32(std::string_view bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) {
        c = table[(c ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

// Walks a PNG's chunks, checking each one's CRC, from IHDR to IEND.
inline testing::AssertionResult whole_png(const fs::path& path) {
    std::string png = slurp(path);
    if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return testing::AssertionFailure() << path << ": no PNG signature";
    }
    auto word = [&](std::size_t offset) {
        return static_cast<uint32_t>(static_cast<uint8_t>(png[offset])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(png[offset + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(png[offset + 2])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(png[offset + 3]));
    };
    std::size_t at = 8;
    bool first = true, idat = false;
    while (at + 12 <= png.size()) {
        uint32_t length = word(at);
        if (at + 12 + length > png.size()) {
            break;
        }
        std::string type = png.substr(at + 4, 4);
        if (crc32(std::string_view(png).substr(at + 4, 4 + length)) != word(at + 8 + length)) {
            return testing::AssertionFailure() << path << ": " << type << " has a bad CRC";
        }
        if (first && type != "IHDR") {
            return testing::AssertionFailure() << path << ": does not begin with IHDR";
        }
        first = false;
        idat = idat || type == "IDAT";
        at += 12 + length;
        if (type == "IEND") {
            if (at != png.size() || !idat) {
                return testing::AssertionFailure() << path << ": IEND early or no IDAT";
            }
            return testing::AssertionSuccess();
        }
    }
    return testing::AssertionFailure() << path << ": cut short at byte " << at;
}

// A frame directory as the show's recording: index.tsv with its header and one whole line per
// frame numbered from 0, each frame's PNG whole, and nothing else. The last frame's time
// goes to `last_seconds`.
inline testing::AssertionResult whole_frame_directory(const fs::path& dir,
                                                      double* last_seconds = nullptr) {
    std::string index = slurp(dir / "index.tsv");
    if (index.rfind("frame\tseconds\tmode\n", 0) != 0) {
        return testing::AssertionFailure() << dir << ": index.tsv has no header";
    }
    if (index.back() != '\n') {
        return testing::AssertionFailure() << dir << ": index.tsv ends inside a line";
    }
    std::istringstream lines(index.substr(19));
    std::string line;
    long expected = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long frame = -1;
        double seconds = -1;
        int mode = -1;
        std::string extra;
        if (!(fields >> frame >> seconds >> mode) || (fields >> extra) || frame != expected) {
            return testing::AssertionFailure() << dir << ": index line '" << line << "'";
        }
        char name[32];
        std::snprintf(name, sizeof name, "%06ld.png", frame);
        if (auto png = whole_png(dir / name); !png) {
            return png;
        }
        if (last_seconds != nullptr) {
            *last_seconds = seconds;
        }
        ++expected;
    }
    if (expected == 0) {
        return testing::AssertionFailure() << dir << ": no frame";
    }
    std::size_t files = names_in(dir).size();
    if (files != static_cast<std::size_t>(expected) + 1) {
        return testing::AssertionFailure()
               << dir << ": " << files << " files for " << expected << " frames";
    }
    return testing::AssertionSuccess();
}

// A video that ffmpeg decodes to its end without a complaint; skipped (success) when there
// is no ffmpeg.
inline testing::AssertionResult whole_video(const fs::path& path) {
    if (on_path("ffmpeg").empty()) {
        return testing::AssertionSuccess() << "no ffmpeg to decode with";
    }
    Ended ended =
        run(command({"ffmpeg", "-nostdin", "-v", "error", "-i", path.string(), "-f", "null", "-"}));
    if (ended.status != 0 || !ended.err.empty()) {
        return testing::AssertionFailure() << path << " does not decode: " << ended.err;
    }
    return testing::AssertionSuccess();
}

// Whatever a recording left under its final name is whole (nothing there is fine too).
inline testing::AssertionResult whole_or_nothing(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error))) {
        return testing::AssertionSuccess();
    }
    std::string extension = path.extension().string();
    if (extension == ".gif") {
        return whole_gif(path);
    }
    if (extension == ".mp4" || extension == ".webm" || extension == ".mkv") {
        return whole_video(path);
    }
    return whole_frame_directory(path);
}

} // namespace harness
