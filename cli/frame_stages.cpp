#include "cli/frame_stages.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/cli_error.h"
#include "cli/output_file.h"
#include "cli/pixel_buffer.h"
#include "cli/yc/yc_convert.h"
#include "hostkit/checked_size.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// A thread of its own for one kind of job, one job at a time, so that moving
// a frame's bytes overlaps the work on another. What a job throws is kept
// for finish. Without a thread of its own (`own_thread` false, or the system
// will not start one), each job runs at once on the caller's.
class Helper {
   public:
    explicit Helper(bool own_thread) {
        if (!own_thread) return;
        try {
            EndingSignalsHeld held;  // the thread holds them for good
            thread_ = std::thread([this] { loop(); });
        } catch (const std::system_error &) {
        }
    }
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;
    // Lets the job in hand finish; one not yet begun is dropped.
    ~Helper() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // Begins `job`; the one before must have been finished.
    void start(std::function<void()> job) {
        if (!thread_.joinable()) {
            error_ = run(job);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = std::move(job);
        }
        changed_.notify_all();
    }

    // Waits for the job and rethrows what it threw.
    void finish() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !job_; });
        if (const std::exception_ptr e = std::exchange(error_, nullptr)) std::rethrow_exception(e);
    }

    // Waits for the job, whatever became of it.
    void drop() noexcept {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !job_; });
        error_ = nullptr;
    }

   private:
    static std::exception_ptr run(const std::function<void()> &job) {
        try {
            job();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || job_; });
            if (stopping_) return;
            lock.unlock();
            std::exception_ptr error = run(job_);
            lock.lock();
            error_ = std::move(error);
            job_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;  // set from start until the job is done
    std::exception_ptr error_;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once the rest is there
};

// What ycp_temp's first pixel holds until func_proc writes it: a value that
// no converted 8-bit input, nor any resampling of one, comes near. The
// plug-in's first pass always writes that pixel, so finding the value there
// afterwards means that func_proc handed the frame back as it came, as the
// plug-in does when it cannot allocate.
const PIXEL_YC kUnwritten{-32768, -32768, -32768};

bool unwritten(const PIXEL_YC &p) {
    return p.y == kUnwritten.y && p.cb == kUnwritten.cb && p.cr == kUnwritten.cr;
}

// One frame through func_proc in the host's two buffers: the frame in `edit`
// (in.width x in.height, lines fpip.max_w apart), its number and count for
// the frame record. Afterwards `edit` holds the out_w x out_h result (the
// buffers are swapped where the plug-in answers in ycp_temp). A frame the
// plug-in handed back as it came, or a result elsewhere or of another size,
// throws a failure starting with `where` ("clip.y4m: frame 12: ").
void process_in_buffers(StandInHost *host, PixelBuffer *edit, PixelBuffer *temp, const Y4mHeader &in,
                        int frame, int frame_n, int out_w, int out_h, const std::string &where) {
    temp->front() = kUnwritten;
    const PIXEL_YC *result =
        process_frame(host, edit->data(), temp->data(), in.width, in.height, frame, frame_n);
    if (unwritten(temp->front())) fail(where + "the plug-in could not process this frame (out of memory?)");
    if (result == temp->data())
        edit->swap(*temp);
    else if (result != edit->data())
        fail(where + "the plug-in returned a picture outside the host's two buffers");
    const FILTER_PROC_INFO &fpip = host->fpip;
    if (fpip.w != out_w || fpip.h != out_h)
        fail(where + "the plug-in returned a " + size_text(fpip.w, fpip.h) + " picture instead of " +
             size_text(out_w, out_h));
}

// What a run holds: the plug-in's two buffers and the frame in flight, the
// one being read.
struct Frames {
    const FrameRun *run;
    YcConverter converter;
    PixelBuffer edit, temp;  // ycp_edit and ycp_temp
    int stride = 0;          // of their lines
    Y4mFrame in;
    bool fresh = false;  // `in` holds the frame of the item read last, not the one before again
    int64_t at = 0;      // of a chosen run: the frame the source is at
    PipelineTimes times;
};

// The frame number of item k.
int64_t frame_of(const FrameRun &run, int64_t k) {
    return run.chosen.empty() ? run.first + k : run.chosen[static_cast<size_t>(k)];
}

// Item k's frame into `in`; false at the end of the frames.
bool read_input(Frames *f, int64_t k) {
    const FrameRun &run = *f->run;
    const Clock::time_point t = Clock::now();
    if (!run.chosen.empty()) {
        if (k >= static_cast<int64_t>(run.chosen.size())) return false;
        const int64_t n = run.chosen[static_cast<size_t>(k)];
        f->fresh = k == 0 || n != run.chosen[static_cast<size_t>(k) - 1];
        if (f->fresh && !read_frame_at(run.source, n, &f->at, &f->in))
            run.ended(static_cast<size_t>(k), f->at);
        f->times.read_s += since(t);
        return true;
    }
    const int64_t n = run.first + k;
    if (run.last >= 0 && n > run.last) return false;
    f->fresh = true;
    if (!run.source->next(&f->in)) {
        if (run.total >= 0 && n != run.total) fail_clip_ended(*run.source, n);
        if (run.last >= 0)
            fail(run.source->name + ": ended after " + std::to_string(n) + " frames, before frame " +
                 std::to_string(run.last) + ", where --range ends");
        return false;
    }
    if (run.total >= 0 && n >= run.total) fail_clip_goes_on(*run.source, n);
    f->times.read_s += since(t);
    return true;
}

void decode(Frames *f, int64_t k) {
    const FrameRun &run = *f->run;
    const Clock::time_point t = Clock::now();
    frame_to_yc(&f->converter, f->in, run.source->header.chroma, f->edit.data(), f->stride);
    f->times.to_yc_s += since(t);
    if (run.use.decoded) run.use.decoded(static_cast<size_t>(k), frame_of(run, k), f->edit.data(), f->stride);
}

void process(Frames *f, int64_t n) {
    const FrameRun &run = *f->run;
    if (!run.host) return;
    const Clock::time_point t = Clock::now();
    int frame = static_cast<int>(n);
    int frame_n = run.total > 0 ? static_cast<int>(run.total) : 0;
    if (run.place) run.place(n, &frame, &frame_n);
    process_in_buffers(run.host, &f->edit, &f->temp, run.source->header, frame, frame_n, run.out_w, run.out_h,
                       frame_where(*run.source, n));
    f->times.plugin_s += since(t);
}

void take(Frames *f, int64_t k) {
    const FrameRun &run = *f->run;
    const Clock::time_point t = Clock::now();
    run.use.take(static_cast<size_t>(k), frame_of(run, k), f->edit.data(), f->stride, &f->converter);
    f->times.from_yc_s += since(t);
}

void write(Frames *f, int64_t k) {
    const FrameRun &run = *f->run;
    const Clock::time_point t = Clock::now();
    if (run.use.write) run.use.write(static_cast<size_t>(k), frame_of(run, k));
    f->times.write_s += since(t);
    if (run.progress) show_progress(run.progress, k + 1);
}

// Waits for a helper's job, timed as the frame loop's waiting.
void finish(Helper *h, Frames *f) {
    const Clock::time_point t = Clock::now();
    h->finish();
    f->times.wait_s += since(t);
}

// Item k's frame is in `in` when its turn begins. Once it is converted in,
// the reader reads item k + 1's into `in`; once it is processed and the
// writer has written item k - 1, the mode takes it for the writer. A frame
// that comes again is taken again as it was.
int64_t run_loop(Frames *f, Helper *reader, Helper *writer) {
    int64_t k = 0;
    for (bool more = true; more; ++k) {
        const bool fresh = f->fresh;
        if (fresh) decode(f, k);
        reader->start([f, k, &more] { more = read_input(f, k + 1); });
        if (fresh) process(f, frame_of(*f->run, k));
        finish(writer, f);
        take(f, k);
        writer->start([f, k] { write(f, k); });
        finish(reader, f);
    }
    finish(writer, f);
    return k;
}

}  // namespace

int64_t run_frames(const FrameRun &run) {
    Frames f;
    f.run = &run;
    start_converter(&f.converter, run.kernels, run.host ? run.host->workers : nullptr);
    // The first frame comes before the buffers, so that a stream whose header
    // claims a huge frame but ends short fails on its data instead of first
    // taking memory for the claim (a file is checked sooner, as it is opened;
    // a pipe cannot be).
    if (!read_input(&f, 0)) return 0;
    const Y4mHeader &in = run.source->header;
    f.stride = run.host ? run.host->fpip.max_w : in.width;
    const size_t pixels =
        run.host ? size_mul(run.host->fpip.max_w, run.host->fpip.max_h) : size_mul(in.width, in.height);
    f.edit.assign(pixels, PIXEL_YC{0, 0, 0});
    if (run.host) f.temp.assign(pixels, PIXEL_YC{0, 0, 0});
    int64_t written = 0;
    {
        // Declared after the frames they work on, so that they stop first.
        // They get threads of their own where a core is spare beside the
        // plug-in's workers; where those fill the machine, the reader and the
        // writer would only hold them up, and their jobs run in turn here.
        const WorkerPool *workers = run.host ? run.host->workers : nullptr;
        const int busy = workers ? static_cast<int>(workers->helpers.size()) + 1 : 1;
        const bool spare_core = usable_cores() > busy;
        Helper reader(spare_core), writer(spare_core);
        try {
            written = run_loop(&f, &reader, &writer);
        } catch (...) {
            // The earliest frame's error: the writer's, of a frame before
            // this one, comes first; the reader's is of a later frame.
            reader.drop();
            writer.finish();
            throw;
        }
    }
    if (run.times) {
        PipelineTimes *sum = run.times;
        sum->read_s += f.times.read_s;
        sum->to_yc_s += f.times.to_yc_s;
        sum->plugin_s += f.times.plugin_s;
        sum->from_yc_s += f.times.from_yc_s;
        sum->write_s += f.times.write_s;
        sum->wait_s += f.times.wait_s;
        sum->frames += written;
    }
    return written;
}
