// The delta steps run ahead: makedelta, the conversion of its text and the read of that, each on a
// thread of its own reading close behind the one before, while the main thread loads the model.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dxf2dat.h"
#include "face_corner.h"
#include "follow_file.h"
#include "middlefile.h"

// What the threads found, handed to the delta steps (delta_steps.h), which still do the steps'
// own opening, messages and exits. The threads touch no named file but the two inputs, no
// global, and standard output never.
class DeltaAhead {
public:
    enum Stage { kDelta = 1, kConversion = 2, kRead = 3 };

    // Waits until the stage and those before it are done. Returns true when they all finished,
    // so the stage's result stands for the step; false when the step must do its own work.
    bool stage_usable(int stage);

    // The delta DXF text (kDelta) and its middle file (kConversion), finished when usable.
    FollowFile& delta_file() { return dxf_; }
    FollowFile& conversion_file() { return dat_; }
    // The conversion's result and warnings (owned by this object, messages_length() bytes);
    // valid once kConversion is usable.
    const DxfConversion& conversion() const { return conversion_; }
    const char* messages() const { return messages_; }
    size_t messages_length() const { return messages_len_; }
    // The read's totals; valid once kRead is usable.
    const MiddleFileRead& read() const { return read_; }
    // Waits for kRead. Returns the displacement records the read filled, handed to the caller
    // (free() them), or null when kRead is not usable.
    FACE_CORNER* take_deltas();

    // The model's face count, which the read waits for.
    void faces_known(int32_t count);
    // Ends the threads and drops their files and results; also runs at exit, so that the threads
    // end before static objects go.
    void stop();

private:
    friend DeltaAhead* start_delta_ahead(const char* before, const char* after);
    bool start(const char* before, const char* after);
    // A stage's thread: its work, then the stage marked done.
    template <bool (DeltaAhead::*work)(), int stage>
    static void* stage_thread(void* self);
    // The stages' work; the first two finish their file. Each returns whether it completed.
    bool make_delta();
    bool convert_delta();
    bool read_delta();
    void stage_done(int stage, bool usable);
    bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }

    const char* before_ = nullptr;
    const char* after_ = nullptr;
    pthread_t threads_[3] = {};
    int started_ = 0;
    FollowFile dxf_, dat_;
    std::atomic<bool> cancel_{false};
    pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
    // Guarded by lock_.
    bool done_[4] = {};
    bool usable_[4] = {};
    int32_t faces_ = -1;
    // Written by a stage's thread before it marks the stage done.
    DxfConversion conversion_;
    char* messages_ = nullptr;
    size_t messages_len_ = 0;
    MiddleFileRead read_;
    FACE_CORNER* deltas_ = nullptr;
};

// Starts the threads of the one DeltaAhead when the steps may run ahead: both inputs are plain
// files that no working file names, the working files are absent or plain files of their own,
// and the folder has room for the threads' files. Returns null when the steps are to run one
// after another instead.
DeltaAhead* start_delta_ahead(const char* before, const char* after);
