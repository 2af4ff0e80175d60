/*
 * Renders a generated clip through the ordinary pipeline; the folders made for it are marked kept
 * only once that run has returned, so a throw leaves them unmarked.
 */
#include "cli/modes/demo.h"

#include "cli/output_file.h"
#include "cli/picture/demo_clip.h"
#include "cli/pipeline.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"

void run_demo(Options o) {
    MadeFolders made;
    make_folders(o.demo_dir, "--demo", &made);
    apply_demo_defaults(&o, o.demo_dir);
    check_output_paths(o);
    ClipSource source;
    demo_source(kDemoW, kDemoH, kDemoFrames, &source);
    run_pipeline(o, &source);
    made.kept = true;
    if (!o.quiet)
        print_message("quenfel: wrote %s and %s\n", shown(o.output).c_str(), shown(o.contact_sheet).c_str());
}
