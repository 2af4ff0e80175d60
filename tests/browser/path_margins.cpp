// quenfel_path_margins W H N[,N...] [quenfel's key options]: the margins,
// in pixels, that the command's path gives frames N of a W x H clip, worked
// out as a run does: the path places each frame (place_on_path) and the
// plug-in's own blend turns the two keys it holds into margins. A reference
// for other code that follows the same path, such as the key editor's page.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/keys/key_path.h"
#include "cli/options.h"
#include "cli/run_plan.h"
#include "filter/frame_proc.h"
#include "filter/key_crop.h"

static KEY_CROP key_crop_of(const KeyMargins &m) {
    return KEY_CROP{m.whole[0], m.whole[1], m.whole[2], m.whole[3],
                    m.frac[0],  m.frac[1],  m.frac[2],  m.frac[3]};
}

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: quenfel_path_margins W H N[,N...] [--keys FILE | --key F:T,B,L,R...] "
                     "[--ease CURVE]\n");
        return 2;
    }
    try {
        const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
        std::vector<char *> args = {argv[0]};
        for (int i = 4; i < argc; ++i) args.push_back(argv[i]);
        char in[] = "in.y4m", out[] = "out.y4m";
        args.push_back(in);
        args.push_back(out);
        const Options o =
            with_rectangles_as_margins(parse_options(static_cast<int>(args.size()), args.data()), w, h);
        if (o.path.empty()) usage_error("a path of keys expected (--keys or --key)");
        std::string frames = argv[3];
        for (size_t at = 0; at < frames.size();) {
            const size_t comma = frames.find(',', at);
            const int64_t n = std::atoll(frames.substr(at, comma - at).c_str());
            at = comma == std::string::npos ? frames.size() : comma + 1;
            const PathPlace p = place_on_path(o.path, o.ease, n, -1);
            key_crop[0] = key_crop_of(o.path[p.start_key].margins);
            if (p.end_key >= 0) key_crop[1] = key_crop_of(o.path[p.end_key].margins);
            const FRAME_MARGINS m =
                blend_margins(int64_t{p.frame} - p.select_s, int64_t{p.select_e} - p.frame);
            std::printf("%lld %.6f %.6f %.6f %.6f\n", static_cast<long long>(n), m.top, m.bottom, m.left,
                        m.right);
        }
    } catch (const CliError &e) {
        std::fprintf(stderr, "quenfel_path_margins: %s\n", e.what());
        return e.status;
    }
    return 0;
}
