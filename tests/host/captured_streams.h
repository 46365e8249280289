// Standard output and standard error for an in-process start-up, as files read back after
// the run.
#pragma once

#include "host/app/startup.h"

#include <cstdio>
#include <string>

struct Captured {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Captured() = default;
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    ~Captured() {
        std::fclose(out);
        std::fclose(err);
    }
    host::Streams streams() const { return {::fileno(out), false, err}; }
    static std::string text(std::FILE* file) {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        for (int c; (c = std::fgetc(file)) != EOF;) {
            text.push_back(static_cast<char>(c));
        }
        return text;
    }
};
