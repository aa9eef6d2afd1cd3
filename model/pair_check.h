// Structure check of a model pair: where the DXF files before and after deformation stop holding
// like for like at the same positions, which is how the delta pairs their tokens.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

enum class PairMismatch {
    none,
    fewer_faces,       // the after file runs out of faces (its ENDSEC, EOF or end) before the before file
    more_faces,        // the after file holds faces past the before file's last
    corner_count,      // one face with other corner counts in the two files
    group_code,        // other group codes at the same position
    other_token,       // an entity type or keyword against something else
    number_with_text,  // a number against a value that is not one
    unreadable,        // a file could not be opened or read, or the check was cancelled
};

// What the check found; the positions are those of the first difference.
struct PairCheck {
    PairMismatch kind = PairMismatch::none;
    int64_t face = 0;          // 3DFACE entity of the before file, from 1, where the difference lies
    int64_t faces_before = 0;  // 3DFACE entities of each file, up to its ENDSEC
    int64_t faces_after = 0;
    int64_t line_before = 0;   // lines of the differing tokens, from 1
    int64_t line_after = 0;
    std::string token_before;  // the differing tokens, cut to 255 characters
    std::string token_after;
    int corners_before = 0;  // of that face, for corner_count
    int corners_after = 0;
};

// Walks both files pair by pair (group code, value) as the delta does and returns the first place
// where they differ in structure. Values that are both numbers, or both texts that are no
// keyword, match; nothing past a common ENDSEC is compared. Reads with plain system calls and
// stops early, giving unreadable, once *cancel is set (cancel may be null).
PairCheck check_pair_structure(const char* before, const char* after, const std::atomic<bool>* cancel);

// The warning for a kind other than none and unreadable: one line without its line end, naming
// both files, the face, what differs, what the delta then holds, and how to check the pair.
std::string describe_pair_mismatch(const PairCheck& check, const char* before, const char* after);
