// cprtool: encode, decode and check pictures in the show's compressed format.
#include "dither.h"
#include "encoder.h"
#include "image_read.h"
#include "pbm.h"
#include "picture.h"
#include "preview.h"
#include "stream_check.h"
#include "template.h"

#include "host/png_read.h"
#include "host/png_write.h"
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
  encode IN OUT.cpr     write the smallest stream for a picture (PNG, JPEG, ...)
  decode IN.cpr OUT     write the picture as .png, .pbm or .bin
  check IN.cpr          say whether a stream is a complete picture
  template DIR          write guides k1.png and k5.png: where the show takes what
  preview K1 K5 OUT.png write the screen at the show's pause for a pair of pictures

cprtool COMMAND --help tells more.
)";

const char* const encode_help = R"(usage: cprtool encode [OPTIONS] IN OUT.cpr

IN is a picture in any format libvips reads: PNG, JPEG, WebP, GIF, BMP, TIFF, PBM, PGM,
PPM and more. Transparent parts are laid over black. A picture of 640x200 is taken pixel
for pixel; any other size is refused unless --fit or --fill is given, which take its
pixels as square and scale it 12:5 more across than down, since the screen shows its
640x200 pixels at 4:3 (each 5 wide by 12 tall): a round logo stays round.
Black pixels are 0 bits and white ones lit; any other colour goes by its brightness, by
default lit from half brightness, with a note.
OUT gets the smallest stream the format allows: it declares exactly 16,000 bytes and
needs no end operation.

options:
  --fit              scale the whole picture onto the screen, centred, with black bars
  --fill             scale it to cover the screen, cropping the excess evenly
  --dither METHOD    threshold (the default), floyd-steinberg, atkinson or ordered
  --threshold N      the brightness 0-255 from which a pixel is lit (default 128); with
                     a dither, every grey is shifted by 128 - N first
  --invert           swap black and lit after the rest

exit status: 0 written, 1 IN is not a picture of a size that can be used, 2 bad usage or
a file that cannot be read or written.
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

const char* const template_help = R"(usage: cprtool template DIR

Writes DIR/k1.png and DIR/k5.png, 640x200 two-colour guides to draw a show's pictures
on. Each region the show takes is outlined and labelled inside with its size, where it
comes from, where it lands on the screen and when; the checkerboard is never shown. The
guides encode into a pair that plays as they are. docs/AUTHORING.md tells more.

exit status: 0 written, 2 bad usage or a file that cannot be written.
)";

const char* const preview_help = R"(usage: cprtool preview K1.cpr K5.cpr OUT.png

Plays the show, unseen and at once, with K1 and K5 as its pictures k1.cpr and k5.cpr,
and writes the screen of its pause as a colour monitor shows it, 640x480 (4:3). The
show's own messages about a damaged picture go to standard error.

exit status: 0 written, 1 the show came to no pause, 2 bad usage or a file that cannot
be read or written.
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

std::string lower_extension(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

struct EncodeSettings {
    cprtool::Sizing sizing = cprtool::Sizing::exact;
    cprtool::Dither dither = cprtool::Dither::threshold;
    int threshold = cprtool::default_threshold;
    bool chose_shading = false; // --dither or --threshold given: no note about greys
    bool invert = false;
};

// Takes the encode option at args[i] ("--dither X" or "--dither=X"); how many arguments it
// used, or 0 with `error` set.
std::size_t take_encode_option(std::span<const std::string_view> args, std::size_t i,
                               EncodeSettings& settings, std::string& error) {
    std::string_view arg = args[i];
    std::string_view name = arg.substr(0, arg.find('='));
    bool joined = name.size() != arg.size();
    auto value = [&](std::string_view& into) -> std::size_t {
        if (joined) {
            into = arg.substr(name.size() + 1);
            return 1;
        }
        if (i + 1 < args.size()) {
            into = args[i + 1];
            return 2;
        }
        error = "encode: " + std::string(name) + " needs a value";
        return 0;
    };
    if ((name == "--fit" || name == "--fill") && !joined) {
        cprtool::Sizing sizing = name == "--fit" ? cprtool::Sizing::fit : cprtool::Sizing::fill;
        if (settings.sizing != cprtool::Sizing::exact && settings.sizing != sizing) {
            error = "encode: --fit and --fill exclude each other";
            return 0;
        }
        settings.sizing = sizing;
        return 1;
    }
    if (name == "--invert" && !joined) {
        settings.invert = true;
        return 1;
    }
    std::string_view text;
    if (name == "--dither") {
        std::size_t used = value(text);
        std::optional<cprtool::Dither> dither = cprtool::dither_named(text);
        if (used != 0 && !dither) {
            error = "encode: --dither: '" + std::string(text) +
                    "': not threshold, floyd-steinberg, atkinson or ordered";
            return 0;
        }
        settings.dither = dither.value_or(settings.dither);
        settings.chose_shading = true;
        return used;
    }
    if (name == "--threshold") {
        std::size_t used = value(text);
        int n = -1;
        bool digits = !text.empty() && text.size() <= 3 &&
                      text.find_first_not_of("0123456789") == std::string_view::npos;
        if (digits) {
            n = std::stoi(std::string(text));
        }
        if (used != 0 && (n < 0 || n > 255)) {
            error = "encode: --threshold: '" + std::string(text) + "': not a number 0-255";
            return 0;
        }
        settings.threshold = n;
        settings.chose_shading = true;
        return used;
    }
    error = "encode: unknown option '" + std::string(arg) + "'";
    return 0;
}

int encode(const fs::path& in, const fs::path& out, const EncodeSettings& settings) {
    std::optional<std::vector<uint8_t>> file = read_file(in);
    if (!file) {
        return exit_usage;
    }
    cprtool::ScreenRgb screen;
    std::string error;
    // PBM by our own reader, which takes plain P1 rows of digits without spaces too.
    if (cprtool::looks_like_pbm(*file)) {
        cprtool::Bitmap bitmap;
        error = cprtool::read_pbm(*file, bitmap);
        if (!error.empty()) {
            error = in.string() + ": " + error;
        } else {
            for (uint8_t& on : bitmap.lit) {
                on = on != 0 ? 255 : 0;
            }
            error = cprtool::place_grey(in, bitmap.width, bitmap.height, bitmap.lit,
                                        settings.sizing, screen);
        }
    } else {
        error = cprtool::read_picture(in, settings.sizing, screen);
    }
    if (!error.empty()) {
        std::fprintf(stderr, "cprtool: %s\n", error.c_str());
        return exit_not_complete;
    }
    for (const std::string& warning : screen.warnings) {
        std::fprintf(stderr, "cprtool: %s: warning: %s\n", in.c_str(), warning.c_str());
    }
    if (screen.shaded && !settings.chose_shading) {
        std::fprintf(stderr,
                     "cprtool: %s: note: grey or colour picture, thresholded at half "
                     "brightness\n",
                     in.c_str());
    }
    cprtool::Bitmap bitmap = cprtool::two_colours(
        cprtool::luma(cprtool::picture_width, cprtool::picture_height, screen.rgb), settings.dither,
        settings.threshold, settings.invert);
    std::vector<uint8_t> stream = cprtool::encode_picture(cprtool::from_bitmap(bitmap));
    return write_file(out, stream) ? exit_ok : exit_usage;
}

int make_template(const fs::path& directory) {
    std::error_code status_error;
    if (!fs::is_directory(directory, status_error)) {
        std::fprintf(stderr, "cprtool: %s: %s\n", directory.c_str(),
                     fs::exists(directory, status_error) ? "not a directory" : "no such directory");
        return exit_usage;
    }
    std::string error = cprtool::write_template(directory);
    if (!error.empty()) {
        std::fprintf(stderr, "cprtool: %s\n", error.c_str());
        return exit_usage;
    }
    return exit_ok;
}

int preview(const fs::path& k1, const fs::path& k5, const fs::path& out) {
    for (const fs::path& in : {k1, k5}) {
        if (!read_file(in)) {
            return exit_usage;
        }
    }
    if (lower_extension(out) != ".png") {
        return usage_error("preview: " + out.string() + ": OUT must end in .png");
    }
    std::string error;
    std::optional<machine::Frame> pause = cprtool::pause_frame(k1, k5, error);
    if (!pause) {
        std::fprintf(stderr, "cprtool: %s\n", error.c_str());
        return exit_not_complete;
    }
    error = cprtool::write_preview(*pause, out, host::Monitor::colour);
    if (!error.empty()) {
        std::fprintf(stderr, "cprtool: %s\n", error.c_str());
        return exit_usage;
    }
    return exit_ok;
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
    const Command commands[] = {{"encode", 2, encode_help},
                                {"decode", 2, decode_help},
                                {"check", 1, check_help},
                                {"template", 1, template_help},
                                {"preview", 3, preview_help}};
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
    EncodeSettings settings;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (asks_for_help(args[i])) {
            return put(command->help, exit_ok);
        }
        if (args[i].size() > 1 && args[i][0] == '-') {
            if (command->name != "encode") {
                return usage_error(std::string(command->name) + ": unknown option '" +
                                   std::string(args[i]) + "'");
            }
            std::string error;
            std::size_t used = take_encode_option(args, i, settings, error);
            if (used == 0) {
                return usage_error(error);
            }
            i += used - 1;
            continue;
        }
        operands.emplace_back(args[i]);
    }
    if (operands.size() != command->operands) {
        const char* files[] = {"", "one file", "two files", "three files"};
        return usage_error(
            std::string(command->name) + ": expects " +
            (command->name == "template" ? "one directory" : files[command->operands]));
    }
    if (command->name == "encode") {
        return encode(operands[0], operands[1], settings);
    }
    if (command->name == "decode") {
        return decode(operands[0], operands[1]);
    }
    if (command->name == "template") {
        return make_template(operands[0]);
    }
    if (command->name == "preview") {
        return preview(operands[0], operands[1], operands[2]);
    }
    return check(operands[0]);
}
