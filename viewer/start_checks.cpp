// Checks of the model preparation and the start-up's lines on standard error. The structure
// check of the pair reads both inputs on its own thread while the preparation runs.
#include "start_checks.h"

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "camera.h"
#include "conffile.h"
#include "look_prepare.h"
#include "model_check.h"
#include "pair_check.h"
#include "start_report.h"
#include "state.h"
#include "view_check.h"

namespace {

const char* const kWorkingFiles[] = {"quilmar_middlefile.dat", "delta.dxf", "delta.dat"};

[[noreturn]] void stop(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::exit(1);
}

// What a path names, for a refusal; null for a regular file, a directory or nothing at all.
const char* non_file_kind(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return nullptr;
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return nullptr;
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "no regular file";
}

bool is_regular(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Whether path names one of the files the preparation writes while the check would read it.
bool is_working_file(const char* path) {
    struct stat in, w;
    if (stat(path, &in) != 0) return false;
    for (const char* name : kWorkingFiles) {
        if (stat(name, &w) == 0 && w.st_dev == in.st_dev && w.st_ino == in.st_ino) return true;
    }
    return false;
}

// The pair check's thread and result; the thread ends before any exit goes on to static objects.
struct PairRun {
    std::thread thread;
    std::atomic<bool> cancel{false};
    PairCheck result;
    bool started = false;
};
PairRun pair_run;

void stop_pair_check() {
    if (!pair_run.thread.joinable()) return;
    pair_run.cancel.store(true);
    pair_run.thread.join();
}

// What the summary tells, kept from the steps that saw it.
struct Seen {
    Box box;
    double centre[3] = {0, 0, 0};
    FaceValue largest;
};
Seen seen;

}  // namespace

void refuse_non_files(const char* before, const char* after) {
    if (!before || !after) return;
    if (const char* kind = non_file_kind(before)) stop(not_a_file_line("dxf_nonallaxis", before, kind));
    if (!is_regular(before)) return;  // the conversion's own message names it
    if (const char* kind = non_file_kind(after)) stop(not_a_file_line("dxf_allaxis", after, kind));
}

void start_pair_check(const char* before, const char* after) {
    pair_run.started = true;
    if (!is_regular(before) || !is_regular(after)) {
        pair_run.result.kind = PairMismatch::unreadable;  // the steps stop on it themselves
        return;
    }
    if (is_working_file(before) || is_working_file(after)) {
        pair_run.result = check_pair_structure(before, after, nullptr);
        return;
    }
    static bool stop_at_exit = false;
    if (!stop_at_exit) stop_at_exit = std::atexit(stop_pair_check) == 0;
    if (!stop_at_exit) {
        pair_run.result = check_pair_structure(before, after, nullptr);
        return;
    }
    pair_run.thread = std::thread([before, after] {
        pair_run.result = check_pair_structure(before, after, &pair_run.cancel);
    });
}

void check_model(const char* before, const FACE_CORNER* faces, int32_t count, const double* centre) {
    // Every value of a record went into the centre's sums, so a finite centre vouches for them all.
    if (!std::isfinite(centre[0]) || !std::isfinite(centre[1]) || !std::isfinite(centre[2])) {
        const FaceValue bad = first_nonfinite(faces, count);
        if (bad.face >= 0) stop(nonfinite_line(before, bad));
        const FaceValue overflow = mean_overflow(faces, count);
        if (overflow.face >= 0) stop(mean_overflow_line(before, overflow));
    }
    seen.box = model_box(faces, count);
    for (int a = 0; a < 3; ++a) seen.centre[a] = centre[a];
}

void check_offsets(const char* before, const FACE_CORNER* faces, int32_t count, const float* offsets) {
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(offsets[a])) stop(offset_overflow_line(before, seen.centre[a], farthest(faces, count, a)));
    }
}

void check_displacements(const char* before, const char* after, const FACE_CORNER* faces,
                         const FACE_CORNER* deltas, int32_t count, double factor) {
    const FaceValue bad = first_unswingable(faces, deltas, count, factor);
    if (bad.face >= 0) stop(displacement_line(before, after, factor, bad));
    seen.largest = largest_displacement(deltas, count);
}

void report_start(const char* before, const char* after, double deltap) {
    if (pair_run.thread.joinable()) pair_run.thread.join();
    const PairCheck& pair = pair_run.result;
    if (pair_run.started && pair.kind != PairMismatch::none && pair.kind != PairMismatch::unreadable) {
        std::fputs((describe_pair_mismatch(pair, before, after) + "\n").c_str(), stderr);
    }
    std::fputs(summary_line(before, g_FaceN, seen.box, seen.centre, seen.largest, deltap).c_str(), stderr);
    if (g_FaceN == 0) std::fputs(no_faces_line(before).c_str(), stderr);
}

void warn_out_of_view(int width, int height) {
    if (g_FaceN == 0) return;
    // The look's automatic keys frame and amplify the model themselves; their frame is not the
    // one checked here.
    const LookSettings& look = conf.look();
    if (look.scale_automatic || look.deltap_automatic) return;
    FrameView view = current_frame_view();
    view.scale = static_cast<float>(g_bairitu);
    view.multipie = first_frame_multipie(conf.cycle(), look.motion == Motion::static_);
    double half_width, half_height;
    look_view_box(width, height, &half_width, &half_height);
    const ViewFit fit = fit_view(g_faces, g_DeltaFaces, g_FaceN, view, half_width, half_height);
    if (!fit.any_inside) std::fputs(out_of_view_line(g_bairitu, fit.fitting_scale).c_str(), stderr);
}
