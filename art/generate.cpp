// artgen: draws the show's two pictures and writes them as PBM files.
//
//   artgen DIR              writes DIR/k1.pbm and DIR/k5.pbm
//   artgen --preview DIR    also writes DIR/screen-*.pbm, the screen at each step of the show
#include "canvas.h"
#include "pictures.h"
#include "preview.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    bool preview = false;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--preview") {
            preview = true;
        } else if (dir.empty() && !arg.empty() && arg[0] != '-') {
            dir = arg;
        } else {
            dir.clear();
            break;
        }
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: artgen [--preview] DIR\n");
        return 2;
    }
    const art::Canvas k1 = art::make_k1();
    const art::Canvas k5 = art::make_k5();
    bool ok = art::write_pbm(k1, dir + "/k1.pbm") && art::write_pbm(k5, dir + "/k5.pbm");
    if (preview) {
        for (const auto& [name, screen] : art::preview_screens(k1, k5)) {
            ok = ok && art::write_pbm(screen, dir + "/screen-" + name + ".pbm");
        }
    }
    return ok ? 0 : 1;
}
