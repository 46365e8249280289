// The man pages and --help tell of the same options and exit statuses.
#include "harness/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the program writes on standard output with `args`.
std::string output_of(const std::string& program, std::vector<std::string> args) {
    harness::Launch launch;
    launch.program = program;
    launch.args = std::move(args);
    // Only standard output comes back: the exit status and standard error are dropped, so a
    // program that prints nothing there yields an empty string.
    return harness::run(launch).out;
}

// The man page as plain text: troff's escaped hyphens and font changes taken out.
std::string man_page(const char* name) {
    // A page that cannot be opened reads as empty text, which the callers' searches then report.
    std::ifstream in(std::filesystem::path(MODE6_SOURCE_DIR) / "man" / name);
    std::string source{std::istreambuf_iterator<char>(in), {}};
    std::string text;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\\' && i + 1 < source.size() && source[i + 1] == '-') {
            // Only the backslash is dropped; the next turn appends the hyphen, so "\-\-raw"
            // becomes "--raw", which long_options can find.
            continue; // an escaped hyphen
        }
        if (source[i] == '\\' && i + 2 < source.size() && source[i + 1] == 'f') {
            // With the loop's own step this passes three characters: "\fB--raw\fR" becomes
            // "--raw".
            i += 2; // a font change
            continue;
        }
        text += source[i];
    }
    return text;
}

// Collects each distinct option once, however often the text repeats it.
std::set<std::string> long_options(const std::string& text) {
    std::set<std::string> found;
    auto is_name = [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; };
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        std::size_t end = at + 2;
        // A bare "--" or a longer run of dashes names no option.
        if (end >= text.size() || text[end] < 'a' || text[end] > 'z') {
            continue;
        }
        // Inner hyphens belong to the name, but "=" ends it: "--adapter=vga" gives "--adapter".
        while (end < text.size() && is_name(text[end])) {
            ++end;
        }
        found.insert(text.substr(at, end - at));
    }
    return found;
}

TEST(ManPages, Mode6AndItsHelpNameTheSameOptions) {
    std::string help = output_of(MODE6_BINARY, {"--help"});
    std::string man = man_page("mode6.1");
    // Without this, an empty help and an unreadable page would compare as two equal empty sets.
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(long_options(help), long_options(man));
    for (const char* status : {"130", "143", "129"}) {
        EXPECT_NE(help.find(status), std::string::npos) << status;
    }
    // man_page leaves the macros in, so the small statuses can be sought as ".B 0" rather than as
    // a bare digit, which could match anywhere.
    for (const char* status : {"130", "143", "129", ".B 0", ".B 1", ".B 2"}) {
        EXPECT_NE(man.find(status), std::string::npos) << status;
    }
}

TEST(ManPages, CprtoolNamesEveryCommandItsHelpNames) {
    std::string help = output_of(CPRTOOL_BINARY, {"--help"});
    std::string man = man_page("cprtool.1");
    ASSERT_FALSE(help.empty());
    for (const char* command : {"encode", "decode", "check", "template", "preview"}) {
        EXPECT_NE(help.find(command), std::string::npos) << command;
        EXPECT_NE(man.find(std::string(".B cprtool ") + command), std::string::npos) << command;
        std::string sub = output_of(CPRTOOL_BINARY, {command, "--help"});
        for (const char* extension : {".png", ".pbm", ".bin"}) {
            // Checked one way only: an extension the command's help mentions must occur somewhere
            // in the page, while one found only in the page passes.
            if (sub.find(extension) != std::string::npos) {
                EXPECT_NE(man.find(extension), std::string::npos) << command << extension;
            }
        }
    }
}

} // namespace
