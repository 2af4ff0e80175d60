#include "cli/frame_stages.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

#include "cli/cli_error.h"
#include "cli/pixel_buffer.h"
#include "cli/yc/yc_convert.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Buffers in circulation when the stages overlap: one being filled, one
// waiting, one with the plug-in, one being encoded.
const int kOverlapBuffers = 4;

struct YcBuffer {
    PixelBuffer pixels;
    int64_t frame = 0;
};

// What the stages own. Each member is touched by one stage only, apart
// from the buffers, which pass from stage to stage through the queues.
struct Stages {
    const FrameRun *run;
    size_t buffer_pixels;
    WorkerPool read_pool, write_pool;
    YcConverter read_converter, write_converter;
    Y4mFrame frame_in, frame_out;
    PixelBuffer temp;  // the plug-in's ycp_temp, never passed on
    std::vector<YcBuffer> buffers;
    bool first_read = false, first_there = false;  // frame 0 is in frame_in, or the clip is empty
    PipelineTimes read_times, plugin_times, write_times;
};

// ---- one frame in each stage ---------------------------------------------

// The y4m frame n into frame_in; false at the end of the clip. Frame 0 is
// read before the PIXEL_YC buffers are taken (see run_frames), and only then
// handed over here.
bool read_input(Stages *st, int64_t n) {
    if (n == 0 && st->first_read) {
        st->first_read = false;
        return st->first_there;
    }
    const FrameRun &run = *st->run;
    const Clock::time_point t = Clock::now();
    if (!run.source->next(&st->frame_in, &st->read_pool)) {
        if (run.total >= 0 && n != run.total)
            fail(run.source->name + ": ended after " + std::to_string(n) + " frames; --frames said " +
                 std::to_string(run.total));
        return false;
    }
    if (run.total >= 0 && n >= run.total)
        fail(run.source->name + ": frame " + std::to_string(n) + ": more frames than --frames " +
             std::to_string(run.total));
    st->read_times.read_s += since(t);
    return true;
}

void decode(Stages *st, int64_t n, YcBuffer *b) {
    const FrameRun &run = *st->run;
    const Clock::time_point t = Clock::now();
    frame_to_yc(&st->read_converter, st->frame_in, run.source->header.chroma, b->pixels.data(),
                run.host->fpip.max_w);
    st->read_times.to_yc_s += since(t);
    b->frame = n;
}

// Frame n into `b`; false at the end of the clip.
bool read_frame(Stages *st, int64_t n, YcBuffer *b) {
    if (!read_input(st, n)) return false;
    decode(st, n, b);
    return true;
}

void process(Stages *st, YcBuffer *b) {
    const FrameRun &run = *st->run;
    const Y4mHeader &in = run.source->header;
    const Clock::time_point t = Clock::now();
    const int frame_n = run.total > 0 ? static_cast<int>(run.total) : 0;
    const PIXEL_YC *result = process_frame(run.host, b->pixels.data(), st->temp.data(), in.width, in.height,
                                           static_cast<int>(b->frame), frame_n);
    st->plugin_times.plugin_s += since(t);
    const std::string where = run.source->name + ": frame " + std::to_string(b->frame) + ": ";
    if (result == st->temp.data())
        b->pixels.swap(st->temp);
    else if (result != b->pixels.data())
        fail(where + "the plug-in returned a picture outside the host's two buffers");
    const FILTER_PROC_INFO &fpip = run.host->fpip;
    if (fpip.w != run.out_w || fpip.h != run.out_h)
        fail(where + "the plug-in returned a " + size_text(fpip.w, fpip.h) + " picture instead of " +
             size_text(run.out_w, run.out_h));
}

void offer_to_sheet(Stages *st, const YcBuffer &b) {
    const FrameRun &run = *st->run;
    if (run.sheet && sheet_wants(run.sheet, b.frame))
        add_to_sheet(run.sheet, b.frame, b.pixels.data(), run.host->fpip.max_w, run.out_w, run.out_h);
}

void encode(Stages *st, const YcBuffer &b) {
    const FrameRun &run = *st->run;
    offer_to_sheet(st, b);
    const Clock::time_point t = Clock::now();
    yc_to_frame(&st->write_converter, b.pixels.data(), run.host->fpip.max_w, run.out_w, run.out_h,
                run.out_chroma, &st->frame_out);
    st->write_times.from_yc_s += since(t);
}

// Encodes the frame in `b` and decodes frame n, already in frame_in, into
// it, in one pass.
void encode_and_decode(Stages *st, YcBuffer *b, int64_t n) {
    const FrameRun &run = *st->run;
    offer_to_sheet(st, *b);
    const Clock::time_point t = Clock::now();
    yc_to_frame_and_refill(&st->write_converter, b->pixels.data(), run.host->fpip.max_w, run.out_w, run.out_h,
                           run.out_chroma, &st->frame_out, st->frame_in, run.source->header.chroma);
    st->write_times.both_ways_s += since(t);
    b->frame = n;
}

void write_frame(Stages *st, int64_t n) {
    const FrameRun &run = *st->run;
    const Clock::time_point t = Clock::now();
    static const char kMarker[] = "FRAME\n";
    const std::string what = "frame " + std::to_string(n);
    write_output(run.video, kMarker, sizeof kMarker - 1, what);
    write_output(run.video, st->frame_out.data.data(), st->frame_out.data.size(), what);
    st->write_times.write_s += since(t);
    show_progress(run.progress, n + 1);
}

// ---- the stages on their own threads -------------------------------------

// The queues between the stages, under one lock. error_frame is the earliest
// frame that failed: a stage stops before any later frame, while the frames
// before it still go through to the output.
struct Flow {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<YcBuffer *> free, decoded, processed;
    bool input_done = false, plugin_done = false;
    int64_t error_frame = std::numeric_limits<int64_t>::max();
    std::exception_ptr error;
    int64_t written = 0;
};

void record_error(Flow *flow, int64_t frame) {
    std::lock_guard<std::mutex> lock(flow->mutex);
    if (frame < flow->error_frame) {
        flow->error_frame = frame;
        flow->error = std::current_exception();
    }
    flow->changed.notify_all();
}

// Waits until `queue` has a buffer for frame n; null when the stage is to stop.
YcBuffer *take(Flow *flow, std::deque<YcBuffer *> *queue, const bool *upstream_done, int64_t n) {
    std::unique_lock<std::mutex> lock(flow->mutex);
    flow->changed.wait(lock, [&] { return !queue->empty() || *upstream_done || flow->error_frame < n; });
    if (flow->error_frame < n || queue->empty()) return nullptr;
    YcBuffer *b = queue->front();
    queue->pop_front();
    return b;
}

// Frames queue in order; freed buffers go first in line, as the one most
// likely still in cache.
void give(Flow *flow, std::deque<YcBuffer *> *queue, YcBuffer *b) {
    std::lock_guard<std::mutex> lock(flow->mutex);
    if (queue == &flow->free)
        queue->push_front(b);
    else
        queue->push_back(b);
    flow->changed.notify_all();
}

void finish_stage(Flow *flow, bool *done) {
    std::lock_guard<std::mutex> lock(flow->mutex);
    *done = true;
    flow->changed.notify_all();
}

void reader_thread(Stages *st, Flow *flow) {
    const bool never = false;
    for (int64_t n = 0;; ++n) {
        YcBuffer *b = take(flow, &flow->free, &never, n);
        if (!b) break;
        try {
            if (!read_frame(st, n, b)) break;
        } catch (...) {
            record_error(flow, n);
            break;
        }
        give(flow, &flow->decoded, b);
    }
    finish_stage(flow, &flow->input_done);
}

void writer_thread(Stages *st, Flow *flow) {
    for (int64_t n = 0;; ++n) {
        YcBuffer *b = take(flow, &flow->processed, &flow->plugin_done, n);
        if (!b) break;
        try {
            encode(st, *b);
            give(flow, &flow->free, b);
            write_frame(st, n);
        } catch (...) {
            record_error(flow, n);
            break;
        }
        std::lock_guard<std::mutex> lock(flow->mutex);
        flow->written = n + 1;
    }
}

// The plug-in's stage, on the calling thread.
void plugin_loop(Stages *st, Flow *flow) {
    for (int64_t n = 0;; ++n) {
        YcBuffer *b = take(flow, &flow->decoded, &flow->input_done, n);
        if (!b) break;
        try {
            process(st, b);
        } catch (...) {
            record_error(flow, n);
            break;
        }
        give(flow, &flow->processed, b);
    }
    finish_stage(flow, &flow->plugin_done);
}

int64_t run_overlapped(Stages *st) {
    Flow flow;
    for (YcBuffer &b : st->buffers) flow.free.push_back(&b);
    std::thread reader, writer;
    bool started = true;
    try {
        reader = std::thread(reader_thread, st, &flow);
        writer = std::thread(writer_thread, st, &flow);
    } catch (...) {
        record_error(&flow, -1);  // stops whichever thread did start
        started = false;
    }
    if (started) plugin_loop(st, &flow);
    finish_stage(&flow, &flow.plugin_done);
    if (reader.joinable()) reader.join();
    if (writer.joinable()) writer.join();
    if (flow.error) std::rethrow_exception(flow.error);
    return flow.written;
}

// Frame n + 1 is read before frame n is encoded, so that one pass encodes
// the one and decodes the other; when reading it fails, frame n still goes
// out first, as the error belongs to the later frame.
int64_t run_in_turn(Stages *st) {
    YcBuffer *b = &st->buffers[0];
    if (!read_frame(st, 0, b)) return 0;
    for (int64_t n = 0;; ++n) {
        process(st, b);
        std::exception_ptr read_error;
        bool more = false;
        try {
            more = read_input(st, n + 1);
        } catch (...) {
            read_error = std::current_exception();
        }
        if (more)
            encode_and_decode(st, b, n + 1);
        else
            encode(st, *b);
        write_frame(st, n);
        if (read_error) std::rethrow_exception(read_error);
        if (!more) return n + 1;
    }
}

// The buffers, fewer when memory is short (one is enough, without overlap).
void make_buffers(Stages *st, int wanted) {
    st->temp.assign(st->buffer_pixels, PIXEL_YC{0, 0, 0});
    for (int k = 0; k < wanted; ++k) {
        try {
            st->buffers.emplace_back();
            st->buffers.back().pixels.assign(st->buffer_pixels, PIXEL_YC{0, 0, 0});
        } catch (const std::bad_alloc &) {
            st->buffers.pop_back();
            if (st->buffers.empty()) throw;
            break;
        }
    }
}

void add_times(PipelineTimes *sum, const PipelineTimes &t) {
    sum->read_s += t.read_s;
    sum->to_yc_s += t.to_yc_s;
    sum->plugin_s += t.plugin_s;
    sum->from_yc_s += t.from_yc_s;
    sum->both_ways_s += t.both_ways_s;
    sum->write_s += t.write_s;
}

}  // namespace

bool overlap_stages(int threads) {
    const char *forced = std::getenv("QUENFEL_STAGES");
    if (forced && std::string(forced) == "overlap") return true;
    if (forced && std::string(forced) == "turns") return false;
    if (forced) fail(std::string("QUENFEL_STAGES=") + forced + ": overlap or turns expected");
    return usable_cores() > threads;
}

int64_t run_frames(const FrameRun &run) {
    Stages st;
    st.run = &run;
    st.buffer_pixels = static_cast<size_t>(run.host->fpip.max_w) * run.host->fpip.max_h;
    const bool overlap = overlap_stages(run.threads);
    // Taking turns, each conversion has all the threads; overlapping, the
    // reader and the writer share what the plug-in leaves.
    const int band_threads =
        overlap ? std::max(1, std::min(run.threads, (usable_cores() - run.threads) / 2)) : run.threads;
    start_pool(&st.read_pool, band_threads);
    start_pool(&st.write_pool, band_threads);
    start_converter(&st.read_converter, run.kernels, &st.read_pool);
    start_converter(&st.write_converter, run.kernels, &st.write_pool);
    int64_t written = 0;
    try {
        // Frame 0 comes before the buffers, so that a stream whose header
        // claims a huge frame but ends short fails on its data instead of
        // first taking memory for the claim (a file is checked sooner, in
        // open_y4m_source; a pipe cannot be).
        st.first_there = read_input(&st, 0);
        st.first_read = true;
        make_buffers(&st, overlap ? kOverlapBuffers : 1);
        written = overlap && st.buffers.size() > 1 ? run_overlapped(&st) : run_in_turn(&st);
    } catch (...) {
        stop_pool(&st.read_pool);
        stop_pool(&st.write_pool);
        throw;
    }
    stop_pool(&st.read_pool);
    stop_pool(&st.write_pool);
    if (run.times) {
        for (const PipelineTimes *t : {&st.read_times, &st.plugin_times, &st.write_times})
            add_times(run.times, *t);
        run.times->frames += written;
        run.times->overlapped = overlap;
    }
    return written;
}
