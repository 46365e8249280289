// Screenshots under fresh names, never over an existing file.
#include "screenshot.h"

#include "host/image/png_write.h"
#include "host/image/render.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace host {

namespace fs = std::filesystem;

fs::path claim_screenshot_path(const fs::path& dir, std::string& error) {
    for (int number = 1; number < 1'000'000; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "mode6-%04d.png", number);
        fs::path path = dir / name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            error = path.string() + ": " + std::strerror(errno);
            return {};
        }
    }
    error = "no free screenshot name in " + dir.string();
    return {};
}

std::string save_screenshot(const IndexedImage& image, const fs::path& dir) {
    std::string error;
    fs::path path = claim_screenshot_path(dir, error);
    if (path.empty()) {
        return "mode6: no screenshot: " + error;
    }
    error = write_png(path, image, pixel_aspect_of(image.width, image.height));
    if (!error.empty()) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return "mode6: no screenshot: " + error;
    }
    return "mode6: screenshot saved to " + path.string();
}

} // namespace host
