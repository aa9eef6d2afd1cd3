// Start-up benchmark: each step of the model preparation and the whole of it on one model pair,
// against two references on the same files in the same run: the floor (one large buffered scan
// of every byte read, plus writing as many bytes as written) and a DXF library reading the model.
// Prints one Markdown table row; the best of several repetitions for every column.
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "delta.h"
#include "dxf2dat.h"
#include "heap.h"
#include "middlefile.h"
#include "startup.h"
#include "state.h"

namespace {

// Each repetition runs the model preparation twice, first as separate calls and then as one
// prepare_model call, and checks that both leave byte-identical working files. Paths are relative
// because main first changes into MODELDIR/work, which puts the models one folder up. Both runs
// write the names in kWorking, so the first run's files are renamed to .steps before the second
// begins. The floor run follows, since it reads the files prepare_model left and takes its write
// volume from their sizes. Unless switched off, the reference converters then make the same three
// files through stdio for a last byte comparison.
const char* const kBefore = "../before.dxf";
const char* const kAfter = "../after.dxf";
const char* const kWorking[] = {"quilmar_middlefile.dat", "delta.dxf", "delta.dat"};

// The steady clock never steps back, so differences between two calls hold even if the system time
// is set meanwhile; a single value means nothing on its own.
double now() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

long long file_size(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Compared a block at a time: reading both whole into growing strings faulted in and cleared
// several times the files' size, kernel time that showed up beside the start-up's own.
bool same_file(const std::string& a, const std::string& b) {
    FILE* x = std::fopen(a.c_str(), "rb");
    FILE* y = std::fopen(b.c_str(), "rb");
    // A file that cannot be opened makes the result false at once, and the loop below never
    // touches a null stream.
    bool same = x && y;
    // Static buffers keep 128 KiB off the stack, at the price that two calls must not overlap.
    static char bx[1 << 16], by[1 << 16];
    while (same) {
        const size_t n = std::fread(bx, 1, sizeof bx, x);
        const size_t m = std::fread(by, 1, sizeof by, y);
        // The counts are compared first, so memcmp only covers bytes that both reads delivered;
        // files of unequal length differ at the block where the shorter one ends.
        same = n == m && std::memcmp(bx, by, n) == 0 && !std::ferror(x) && !std::ferror(y);
        // Reaching this with same still true and n at 0 means both files ended together, so two
        // empty files count as equal.
        if (n == 0) break;
    }
    if (x) std::fclose(x);
    if (y) std::fclose(y);
    return same;
}

FACE_CORNER* faces_for(int32_t n) {
    // At least one element is requested, so a count of zero or less still asks for a real block.
    // The caller releases it with std::free.
    return static_cast<FACE_CORNER*>(std::calloc(n > 0 ? static_cast<size_t>(n) : 1, sizeof(FACE_CORNER)));
}

// The five steps through the functions the viewer calls, one after another.
struct Steps {
    double t[5];
};

// The order is fixed, because later steps read files that earlier ones wrote. The count from the
// first conversion sizes both arrays. Each allocation falls inside the read step that follows it,
// while the frees come after the last time stamp and are not measured.
Steps run_steps() {
    Steps s;
    double centre[3];
    double t0 = now();
    int32_t n = dxf2dat(kBefore, kWorking[0]);
    double t1 = now();
    FACE_CORNER* faces = faces_for(n);
    read_datfile(n, faces, kWorking[0], centre);
    double t2 = now();
    makedelta(kBefore, kAfter, kWorking[1]);
    double t3 = now();
    dxf2dat(kWorking[1], kWorking[2]);
    double t4 = now();
    FACE_CORNER* deltas = faces_for(n);
    read_datfile(n, deltas, kWorking[2], centre);
    double t5 = now();
    std::free(faces);
    std::free(deltas);
    s.t[0] = t1 - t0;
    s.t[1] = t2 - t1;
    s.t[2] = t3 - t2;
    s.t[3] = t4 - t3;
    s.t[4] = t5 - t4;
    return s;
}

double run_prepare() {
    // Reset before the clock starts, so that every repetition begins from the same values.
    g_idou_x = g_idou_y = g_idou_z = 0;
    double t0 = now();
    prepare_model(kBefore, kAfter, 1.0);
    double t1 = now();
    // The arrays arrive through globals and are released outside the measured span, so repetitions
    // do not pile up memory. g_FaceN is left alone because main reads it next.
    std::free(g_faces);
    std::free(g_DeltaFaces);
    g_faces = g_DeltaFaces = nullptr;
    return t1 - t0;
}

// The floor: one 4 MiB buffered scan per file that splits tokens and parses their numbers.
double scan_numbers(const char* path, long long* tokens) {
    static bool space[256];
    space[' '] = space['\t'] = space['\n'] = space['\r'] = space['\v'] = space['\f'] = true;
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    constexpr size_t kBuf = 4 << 20;
    // The extra 4096 bytes hold the longest carry, so a full block still fits behind it.
    std::vector<char> buf(kBuf + 4096);
    size_t carry = 0;
    double sum = 0;
    long long count = 0;
    for (;;) {
        ssize_t got = read(fd, buf.data() + carry, kBuf);
        if (got < 0) break;
        size_t len = carry + static_cast<size_t>(got);
        const char* p = buf.data();
        const char* end = p + len;
        const char* last_start = end;
        for (;;) {
            while (p < end && space[static_cast<unsigned char>(*p)]) ++p;
            if (p == end) {
                last_start = end;
                break;
            }
            const char* start = p;
            while (p < end && !space[static_cast<unsigned char>(*p)]) ++p;
            // At end of file got is 0, so a token touching the end is complete and is parsed
            // instead of being carried again.
            if (p == end && got > 0) {
                last_start = start;  // may go on in the next block
                break;
            }
            double v = 0;
            // The result code is ignored on purpose: a word such as SECTION leaves v at 0 and
            // still counts as a token.
            fast_float::from_chars(start, p, v);
            sum += v;
            ++count;
        }
        carry = static_cast<size_t>(end - last_start);
        if (carry > 4096) carry = 0;  // no token of these files is that long
        std::memmove(buf.data(), last_start, carry);
        if (got == 0) break;
    }
    close(fd);
    *tokens += count;
    return sum;
}

void write_bytes(const char* path, long long bytes) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    std::vector<char> buf(4 << 20, '7');
    while (bytes > 0) {
        // The last piece is cut to what remains: 9000000 bytes go out as 4194304, 4194304 and
        // 611392.
        size_t n = static_cast<size_t>(std::min<long long>(bytes, static_cast<long long>(buf.size())));
        if (write(fd, buf.data(), n) != static_cast<ssize_t>(n)) break;
        bytes -= static_cast<long long>(n);
    }
    close(fd);
}

// Needs the working files of a finished preparation, whose sizes are summed before the clock
// starts. The volatile sink makes the parsed numbers observable, so the compiler cannot drop the
// parsing as unused work.
double run_floor(volatile double* sink) {
    long long written = 0;
    for (const char* w : kWorking) written += file_size(w);
    double t0 = now();
    long long tokens = 0;
    double sum = 0;
    // What the start-up reads, file by file: the model, its middle file, both models again for
    // the delta, the delta DXF and its middle file.
    for (const char* path : {kBefore, kWorking[0], kBefore, kAfter, kWorking[1], kWorking[2]})
        sum += scan_numbers(path, &tokens);
    write_bytes("floor.out", written);
    double t1 = now();
    *sink = sum + static_cast<double>(tokens);
    return t1 - t0;
}

// The adapter supplies empty bodies for the other callbacks, so the library still parses every
// entity while only 3DFACE entities are counted.
struct FaceCounter : DL_CreationAdapter {
    long faces = 0;
    void add3dFace(const DL_3dFaceData&) override { ++faces; }
};

double run_library(long* faces) {
    double t0 = now();
    DL_Dxf dxf;
    FaceCounter counter;
    dxf.in(kBefore, &counter);
    double t1 = now();
    *faces = counter.faces;
    return t1 - t0;
}

// The straightforward form of the three converters, for the byte check: a token at a time
// through fscanf, atof, and printf's "%.15lf".
bool scan_token(FILE* f, char* buf) { return std::fscanf(f, "%255s", buf) == 1; }

// Walks the file as tokens, and within a 3DFACE as pairs of group code and value. Each accepted
// face becomes a line with its corner count and a line with x, y and z of each corner in turn, so
// four corners give twelve numbers.
void reference_dxf2dat(const char* in_path, const char* out_path) {
    FILE* in = std::fopen(in_path, "r");
    FILE* out = std::fopen(out_path, "w");
    if (!in || !out) std::exit(3);
    char tok[256], code[256], value[256];
    for (int i = 0; i < 5; ++i) scan_token(in, tok);
    while (std::strcmp(tok, "ENDSEC") != 0) {
        if (!scan_token(in, tok)) break;
        if (std::strcmp(tok, "3DFACE") != 0) continue;
        double v[3][4];
        int n[3] = {0, 0, 0};
        bool keep = true;
        // The code "0" that ends a face is consumed here; the entity name after it, such as the
        // next 3DFACE or ENDSEC, is left for the outer loop.
        while (scan_token(in, code) && std::strcmp(code, "0") != 0) {
            scan_token(in, value);
            // The first character picks the axis: "10" gives 0 for x, "21" gives 1 for y, "33"
            // gives 2 for z. A code such as "8" gives 7, and the whole face is dropped.
            int axis = code[0] - '1';
            if (axis < 0 || axis > 2) {
                keep = false;
                break;
            }
            if (n[axis] < 4) v[axis][n[axis]] = std::atof(value);
            ++n[axis];
        }
        if (!keep || n[0] != n[1] || n[1] != n[2]) continue;
        std::fprintf(out, "%d\n", n[0]);
        for (int k = 0; k < n[0]; ++k)
            std::fprintf(out, "%s%.15lf %.15lf %.15lf", k ? " " : "", v[0][k], v[1][k], v[2][k]);
        std::fputs("\n", out);
    }
    std::fclose(in);
    std::fclose(out);
}

// Reads both models in lockstep, a code and then a value from each. Codes and keywords are copied
// from the before model; other values become before minus after, so 2.5 against 2.0 is written as
// 0.500000000000000.
void reference_makedelta(const char* before_path, const char* after_path, const char* out_path) {
    FILE* b = std::fopen(before_path, "r");
    FILE* a = std::fopen(after_path, "r");
    FILE* out = std::fopen(out_path, "w");
    if (!b || !a || !out) std::exit(3);
    char bt[256], at[256];
    static const char* const keywords[] = {"SECTION", "ENTITIES", "3DFACE", "ENDSEC", "EOF"};
    while (scan_token(b, bt) && scan_token(a, at)) {
        std::fprintf(out, "%s\n", bt);
        if (!scan_token(b, bt) || !scan_token(a, at)) break;
        bool keyword = false;
        for (const char* k : keywords) keyword = keyword || std::strcmp(bt, k) == 0;
        if (keyword) {
            std::fprintf(out, "%s\n", bt);
        } else {
            std::fprintf(out, "%.15lf\n", std::atof(bt) - std::atof(at));
        }
    }
    std::fclose(b);
    std::fclose(a);
    std::fclose(out);
}

// The third call converts the delta that the second one wrote, so the order matters. It runs once,
// so its time is not a best of several.
double run_reference() {
    double t0 = now();
    reference_dxf2dat(kBefore, "ref_middlefile.dat");
    reference_makedelta(kBefore, kAfter, "ref_delta.dxf");
    reference_dxf2dat("ref_delta.dxf", "ref_delta.dat");
    return now() - t0;
}

std::string seconds(double s) {
    char buf[32];
    // Times under a second get three decimals and longer ones two, as in 0.123 and 12.30.
    std::snprintf(buf, sizeof buf, s < 1 ? "%.3f" : "%.2f", s);
    return buf;
}

int usage() {
    std::fputs("usage: quilmar_bench_startup --header | --face-size | [--reps R] [--no-reference] MODELDIR\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    keep_freed_heap();  // as the viewer does
    int reps = 3;
    bool reference = true;
    const char* dir = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--header") == 0) {
            std::puts("| faces | model file | model conversion | middle file read | delta DXF | delta conversion |"
                      " delta read | steps in sequence | whole start-up | floor | library (model file only) |"
                      " start-up / floor | start-up / library | files as atof and %.15lf give |");
            std::puts("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|:---:|");
            return 0;
        }
        if (std::strcmp(argv[i], "--face-size") == 0) {
            std::printf("%zu\n", sizeof(FACE_CORNER));
            return 0;
        }
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
            // Zero, a negative number or text that atoi reads as 0 becomes one repetition, so the
            // best times are always measured ones. A trailing --reps without a value ends in the
            // usage message.
            reps = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--no-reference") == 0) {
            reference = false;
        } else if (argv[i][0] != '-' && !dir) {
            dir = argv[i];
        } else {
            return usage();
        }
    }
    if (!dir) return usage();
    std::string work = std::string(dir) + "/work";
    // The result is not checked because the folder may exist already; the chdir below decides
    // whether it is usable.
    mkdir(work.c_str(), 0755);
    if (chdir(work.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", work.c_str());
        return 1;
    }

    Steps best_steps;
    std::fill(best_steps.t, best_steps.t + 5, 1e30);
    double best_seq = 1e30, best_prepare = 1e30, best_floor = 1e30, best_library = 1e30;
    long library_faces = 0;
    volatile double sink = 0;
    bool identical = true;
    int32_t faces = 0;
    for (int r = 0; r < reps; ++r) {
        Steps s = run_steps();
        double seq = 0;
        for (int k = 0; k < 5; ++k) {
            best_steps.t[k] = std::min(best_steps.t[k], s.t[k]);
            seq += s.t[k];
        }
        // The best sum belongs to one repetition and can exceed the sum of the best steps: steps
        // of 1 and 3, then 2 and 1, give bests of 1 and 1 but a best sequence of 3.
        best_seq = std::min(best_seq, seq);
        // Moving the files away also means prepare_model must create its own; one it failed to
        // write makes same_file return false below.
        for (const char* w : kWorking) std::rename(w, (std::string(w) + ".steps").c_str());
        best_prepare = std::min(best_prepare, run_prepare());
        faces = g_FaceN;
        for (const char* w : kWorking) identical = identical && same_file(w, std::string(w) + ".steps");
        best_floor = std::min(best_floor, run_floor(&sink));
        best_library = std::min(best_library, run_library(&library_faces));
    }
    if (library_faces != faces) std::fprintf(stderr, "the library found %ld faces, the start-up %d\n", library_faces, faces);
    std::string check = identical ? "same as in sequence" : "DIFFER";
    if (reference) {
        double t = run_reference();
        const char* refs[] = {"ref_middlefile.dat", "ref_delta.dxf", "ref_delta.dat"};
        bool same = true;
        for (int k = 0; k < 3; ++k) same = same && same_file(kWorking[k], refs[k]);
        check = (same && identical) ? "yes (stdio form " + seconds(t) + " s)" : "NO";
        for (const char* ref : refs) std::remove(ref);
    }
    for (const char* w : kWorking) std::remove((std::string(w) + ".steps").c_str());
    std::remove("floor.out");

    char size[32];
    std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(file_size(kBefore)) / 1e6);
    char ratios[64];
    // The text carries its own column separator and so fills two table columns.
    std::snprintf(ratios, sizeof ratios, "%.2f | %.2f", best_prepare / best_floor, best_prepare / best_library);
    std::printf("| %d | %s |", faces, size);
    for (double t : best_steps.t) std::printf(" %s |", seconds(t).c_str());
    std::printf(" %s | **%s** | %s | %s | %s | %s |\n", seconds(best_seq).c_str(), seconds(best_prepare).c_str(),
                seconds(best_floor).c_str(), seconds(best_library).c_str(), ratios, check.c_str());
    return (identical && library_faces == faces) ? 0 : 1;
}
