// artgen: draws the show's two pictures and writes them as PBM files.
//
//   artgen DIR              writes DIR/k1.pbm and DIR/k5.pbm
//   artgen --preview DIR    also writes DIR/screen-*.pbm, the screen at each step of the show
//   artgen --check          checks that the pictures fit together on the screen; writes nothing
#include "canvas.h"
#include "check.h"
#include "pictures.h"
#include "preview.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    const bool check = argc == 2 && first == "--check";
    const bool preview = argc == 3 && first == "--preview";
    const std::string dir = preview ? argv[2] : (argc == 2 && !first.starts_with("-") ? first : "");
    if (dir.empty() && !check) {
        std::fprintf(stderr, "usage: artgen DIR | artgen --preview DIR | artgen --check\n");
        return 2;
    }
    const art::Canvas k1 = art::make_k1();
    const art::Canvas k5 = art::make_k5();
    if (check) {
        const std::vector<std::string> problems = art::check_pictures(k1, k5);
        for (const std::string& p : problems) {
            std::fprintf(stderr, "artgen: %s\n", p.c_str());
        }
        return problems.empty() ? 0 : 1;
    }
    bool ok = art::write_pbm(k1, dir + "/k1.pbm") && art::write_pbm(k5, dir + "/k5.pbm");
    if (preview) {
        for (const auto& [name, screen] : art::preview_screens(k1, k5)) {
            ok = ok && art::write_pbm(screen, dir + "/screen-" + name + ".pbm");
        }
    }
    return ok ? 0 : 1;
}
