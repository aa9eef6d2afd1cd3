// What a run's captures leave behind: a frame is listed only when it was written whole, the list
// on disk names exactly this run's whole frames after every frame, and a loss ends the run with 1.
#pragma once
#include <cstdint>

// Returns true while this run may capture. The first call replaces "bitmapfilelist.lst" by an
// empty file kept open for the run, before any frame is written, so an earlier run's names
// never stand beside this run's frames. Returns false for good once a frame or the list could not
// be written (the reason was printed on standard error then). A list that another process removed
// or replaced while frames were added is told at the run's end, which then ends with status 1.
bool capture_may_go_on();

// The number of frames this run will capture (-1: no end), told before the first capture. The
// first capture of a width x height picture then says on standard error what the frames take in
// all and the folder's free space, and refuses the whole capture (as a failed write, status 1)
// when they cannot fit. Returns false when capturing may not go on. Only the first plan counts.
void plan_capture(int64_t frames);
bool capture_has_room(int width, int height);

// Has the run's end also tell a list removed after its last frame. Only the viewer asks: tests and
// tools that capture into a folder they remove themselves end as before.
void watch_list_until_the_end();

// Takes the outcome of writing frame name (error: the errno of the failure, or 0). A whole frame
// is added to makefilelist and appended to the list on disk. A failed frame is removed when it is
// a regular file cut short, reported on standard error with its reason, and stops capturing.
void record_frame(char* name, bool written, int error);

// A frame that could not even be made (no memory for its pixels or its line): reported on standard
// error with reason, which ends the capture as a failed write does.
void record_unmade_frame(const char* name, const char* reason);
