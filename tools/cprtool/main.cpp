// cprtool: encode, decode and check pictures in the show's compressed format.
#include "encoder.h"
#include "pbm.h"
#include "picture.h"
#include "stream_check.h"

#include "host/image/png_read.h"
#include "host/image/png_write.h"
#include "machine/machine.h"
#include "picture/load_file.h"
#include "picture/uncompress.h"
#include "screen/rows.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Exit statuses: 0 done (a complete picture), 1 a stream or picture that is not what it
// should be, 2 bad usage or a file that cannot be read or written.
constexpr int exit_ok = 0;
constexpr int exit_not_complete = 1;
constexpr int exit_usage = 2;

// The show reads a file's length as 16 bits.
constexpr std::size_t show_file_limit = 65'536;

const char* const tool_help = R"(usage: cprtool COMMAND ARGS...

Pictures in the show's compressed format (.cpr): 640x200, two colours.

commands:
  encode IN OUT.cpr     write the smallest stream for a PNG or PBM picture
  decode IN.cpr OUT     write the picture as .png, .pbm or .bin
  check IN.cpr          say whether a stream is a complete picture

cprtool COMMAND --help tells more.
)";

const char* const encode_help = R"(usage: cprtool encode IN OUT.cpr

IN is a 640x200 picture, PNG or PBM (P1 or P4). Black pixels are 0 bits, every other
colour is lit; a grey or colour picture is thresholded at half brightness, with a note.
OUT gets the smallest stream the format allows: it declares exactly 16,000 bytes and
needs no end operation.

exit status: 0 written, 1 IN is not a 640x200 PNG or PBM picture, 2 bad usage or a file
that cannot be read or written.
)";

const char* const decode_help = R"(usage: cprtool decode IN.cpr OUT

Decodes IN with the show's own decoder, as the show reads it (a file of 64 KB or more
gives only its first length-mod-65,536 bytes). OUT by its extension:
  .png  a 1-bit picture, black and white
  .pbm  a binary (P4) portable bitmap
  .bin  the whole 16,392-byte picture buffer in screen layout, zero where the stream
        wrote nothing
The decoder's own message for an illegal operation goes to standard error.

exit status: 0 a complete picture written, 1 OUT written from a stream that is not a
complete picture, 2 bad usage or a file that cannot be read or written.
)";

const char* const check_help = R"(usage: cprtool check IN.cpr

Walks IN as the show's decoder does and says whether it is a complete picture, a partial
one (an end operation before the 16,000th byte), or damaged: an illegal operation, input
that ends inside an operation or before the picture is whole, or an operation that
declares more bytes than remain. Damage is given with its byte offset in the file and the
running count there. Also says how many bytes follow the picture and counts the
operations by kind.

exit status: 0 a complete picture, 1 any other stream, 2 bad usage, a file that cannot
be read, or a report that cannot be written to standard output.
)";

// The helps and check's report go to standard output; one that cannot be written there is a
// file that cannot be written (a reader that went away ends the tool by SIGPIPE first).
int put(const std::string& text, int status) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
        std::fflush(stdout) == 0) {
        return status;
    }
    std::fprintf(stderr, "cprtool: standard output: %s\n", std::strerror(errno));
    return exit_usage;
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "cprtool: %s (try cprtool --help)\n", message.c_str());
    return exit_usage;
}

std::string reason_for(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        return "no such file";
    }
    if (fs::is_directory(status)) {
        return "is a directory";
    }
    if (!fs::is_regular_file(status)) {
        return "not a regular file";
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::strerror(errno);
    }
    std::fclose(file);
    return "cannot be read";
}

std::optional<std::vector<uint8_t>> read_file(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        std::fprintf(stderr, "cprtool: %s: %s\n", path.c_str(), reason_for(path).c_str());
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cprtool: %s: %s\n", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const fs::path& path, std::span<const uint8_t> bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cprtool: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "cprtool: %s: cannot write: %s\n", path.c_str(), std::strerror(errno));
    }
    return written;
}

// Anything not pure black or pure white counts as grey or colour.
cprtool::Bitmap threshold(const host::RgbImage& image, bool& shaded) {
    cprtool::Bitmap bitmap{image.width, image.height, std::vector<uint8_t>(image.rgb.size() / 3)};
    shaded = false;
    for (std::size_t i = 0; i < bitmap.lit.size(); ++i) {
        unsigned r = image.rgb[3 * i], g = image.rgb[3 * i + 1], b = image.rgb[3 * i + 2];
        bool black = r == 0 && g == 0 && b == 0;
        bool white = r == 255 && g == 255 && b == 255;
        shaded = shaded || !(black || white);
        bitmap.lit[i] = 2 * (299 * r + 587 * g + 114 * b) >= 255 * 1000;
    }
    return bitmap;
}

int encode(const fs::path& in, const fs::path& out) {
    std::optional<std::vector<uint8_t>> file = read_file(in);
    if (!file) {
        return exit_usage;
    }
    cprtool::Bitmap bitmap;
    if (host::is_png(*file)) {
        host::RgbImage image;
        std::string error = host::read_png(in, image);
        if (!error.empty()) {
            std::fprintf(stderr, "cprtool: %s\n", error.c_str());
            return exit_not_complete;
        }
        bool shaded = false;
        bitmap = threshold(image, shaded);
        if (shaded) {
            std::fprintf(stderr,
                         "cprtool: %s: note: grey or colour picture, thresholded at half "
                         "brightness\n",
                         in.c_str());
        }
    } else if (cprtool::looks_like_pbm(*file)) {
        std::string error = cprtool::read_pbm(*file, bitmap);
        if (!error.empty()) {
            std::fprintf(stderr, "cprtool: %s: %s\n", in.c_str(), error.c_str());
            return exit_not_complete;
        }
    } else {
        std::fprintf(stderr, "cprtool: %s: not a PNG or PBM picture\n", in.c_str());
        return exit_not_complete;
    }
    if (bitmap.width != cprtool::picture_width || bitmap.height != cprtool::picture_height) {
        std::fprintf(stderr, "cprtool: %s: the picture is %dx%d; it must be 640x200\n", in.c_str(),
                     bitmap.width, bitmap.height);
        return exit_not_complete;
    }
    std::vector<uint8_t> stream = cprtool::encode_picture(cprtool::from_bitmap(bitmap));
    return write_file(out, stream) ? exit_ok : exit_usage;
}

std::string lower_extension(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

int decode(const fs::path& in, const fs::path& out) {
    std::string extension = lower_extension(out);
    if (extension != ".png" && extension != ".pbm" && extension != ".bin") {
        return usage_error("decode: " + out.string() + ": OUT must end in .png, .pbm or .bin");
    }

    // The show's own loader and decoder, on a PC of its own; the decoder's message goes
    // to standard error so that standard output stays clean.
    machine::Config config;
    config.console = stderr;
    machine::Machine pc(config);
    machine::Bind bind(pc);
    INIT_ROWS();
    file_block block;
    if (LOAD_FILE(in.c_str(), block) == 0) {
        std::fprintf(stderr, "cprtool: %s: %s\n", in.c_str(), reason_for(in).c_str());
        return exit_usage;
    }
    uint8_t* buffer = machine::heap_alloc(picture_bytes);
    UNCOMPRESS(block, buffer);
    cprtool::StreamReport report = cprtool::check_stream(block);

    std::span<const uint8_t, cprtool::buffer_size> screen(buffer, cprtool::buffer_size);
    bool written = false;
    if (extension == ".bin") {
        written = write_file(out, screen);
    } else if (extension == ".pbm") {
        written = write_file(out, cprtool::write_pbm(cprtool::from_screen_layout(screen)));
    } else {
        cprtool::Bitmap bitmap = cprtool::to_bitmap(cprtool::from_screen_layout(screen));
        host::IndexedImage image{
            bitmap.width, bitmap.height, std::move(bitmap.lit), {{0, 0, 0}, {255, 255, 255}}};
        std::string error = host::write_png(out, image, host::PixelAspect{5, 12});
        if (!error.empty()) {
            std::fprintf(stderr, "cprtool: %s\n", error.c_str());
        }
        written = error.empty();
    }
    if (!written) {
        return exit_usage;
    }
    if (report.verdict != cprtool::Verdict::complete) {
        std::fprintf(stderr, "cprtool: %s: %s\n", in.c_str(),
                     cprtool::describe_verdict(report).c_str());
        return exit_not_complete;
    }
    return exit_ok;
}

int check(const fs::path& in) {
    std::optional<std::vector<uint8_t>> file = read_file(in);
    if (!file) {
        return exit_usage;
    }
    std::span<const uint8_t> block(*file);
    std::string said;
    if (file->size() >= show_file_limit) {
        block = block.first(file->size() % show_file_limit);
        said = in.string() + ": " + std::to_string(file->size()) +
               " bytes: the show reads only the first " + std::to_string(block.size()) +
               " of them\n";
    }
    cprtool::StreamReport report = cprtool::check_stream(block);
    said += in.string() + ": " + cprtool::describe_verdict(report) + "\n" +
            cprtool::describe_operations(report) + "\n";
    return put(said, report.verdict == cprtool::Verdict::complete ? exit_ok : exit_not_complete);
}

bool asks_for_help(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(tool_help, stderr);
        return exit_usage;
    }
    if (asks_for_help(args[0])) {
        return put(tool_help, exit_ok);
    }
    struct Command {
        std::string_view name;
        std::size_t operands;
        const char* help;
    };
    const Command commands[] = {
        {"encode", 2, encode_help}, {"decode", 2, decode_help}, {"check", 1, check_help}};
    const Command* command = nullptr;
    for (const Command& c : commands) {
        if (c.name == args[0]) {
            command = &c;
        }
    }
    if (command == nullptr) {
        return usage_error("unknown command '" + std::string(args[0]) + "'");
    }
    std::vector<fs::path> operands;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (asks_for_help(args[i])) {
            return put(command->help, exit_ok);
        }
        if (args[i].size() > 1 && args[i][0] == '-') {
            return usage_error(std::string(command->name) + ": unknown option '" +
                               std::string(args[i]) + "'");
        }
        operands.emplace_back(args[i]);
    }
    if (operands.size() != command->operands) {
        return usage_error(std::string(command->name) + ": expects " +
                           (command->operands == 2 ? "two files" : "one file"));
    }
    if (command->name == "encode") {
        return encode(operands[0], operands[1]);
    }
    if (command->name == "decode") {
        return decode(operands[0], operands[1]);
    }
    return check(operands[0]);
}
