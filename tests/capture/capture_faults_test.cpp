// The viewer under Xvfb when its frames or its list cannot be written (a full disk, a directory in
// a frame's place), when it ends in any way while capturing, and when a second one starts beside it.
#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "model_files.h"
#include "run.h"

namespace {

const int kWait = 30000;
// A frame of the 300 x 300 start-up window: the headers, then rows of 900 bytes (no padding).
const size_t kFrameBytes = 54 + 900 * 300;

std::string frame_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%05dscreenshot.bmp", number);
    return name;
}

std::string names_of(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) text += frame_name(i) + "\n";
    return text;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The regular files of folder whose names end in "screenshot.bmp", sorted.
std::vector<std::string> frame_files(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        const std::string tail = "screenshot.bmp";
        if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
            !is_directory(folder + "/" + name))
            names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A tmpfs of 1 MB mounted for one test and always unmounted after it.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& at) : path(at) {
        mkdir(path.c_str(), 0755);
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") == 0)
            mounted = true;
        else
            reason = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
    bool mounted = false;
    std::string reason;
    std::string path;
};

class CaptureFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (XServer::instance().display().empty()) GTEST_SKIP() << "Xvfb could not start";
        folder = dir.path();
    }

    // Writes a small square model and settings with the given capture lines into folder.
    void write_setup(const std::string& capture) {
        write_dxf(folder + "/before.dxf", {unit_square()});
        write_dxf(folder + "/after.dxf", {unit_square(0.5)});
        settings = folder + "/view.conf";
        write_file(settings, "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\n" + capture);
    }

    // Starts the viewer (or exe with args) in folder; its standard error goes to err_file.
    void start(const std::string& capture) {
        write_setup(capture);
        run = std::make_unique<ViewerRun>(QUILMAR_EXE, std::vector<std::string>{settings}, folder,
                                          err_file());
    }

    // Moves the run's folder onto a fresh 1 MB tmpfs; false where it cannot be mounted.
    bool on_small_disk() {
        disk = std::make_unique<SmallDisk>(dir.file("disk"));
        folder = disk->path;
        return disk->mounted;
    }

    std::string err_file() const { return dir.path() + "/viewer.err"; }
    std::string errors() const { return read_file(err_file()); }
    std::string list() const { return read_file(folder + "/bitmapfilelist.lst"); }

    // Waits for `captures` capture lines and one tick more, then quits with q; returns the status.
    int quit_after(size_t captures) {
        std::string window = run->wait_window(settings, kWait);
        EXPECT_FALSE(window.empty()) << run->output();
        EXPECT_TRUE(run->wait_lines(captures, kWait)) << run->output();
        usleep(300000);
        run->keys(window, {"q"});
        return run->wait_exit(kWait);
    }

    // The list names frames 0 .. n-1 in order, each whole on disk; returns n.
    size_t expect_list_of_whole_frames() {
        const std::vector<std::string> listed = lines_of(list());
        for (size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i], frame_name(static_cast<int>(i)));
            EXPECT_EQ(read_file(folder + "/" + listed[i]).size(), kFrameBytes) << listed[i];
        }
        return listed.size();
    }

    TempDir dir;
    std::unique_ptr<SmallDisk> disk;  // after dir, so it is unmounted before dir is removed
    std::string folder;
    std::string settings;
    std::unique_ptr<ViewerRun> run;
};

TEST_F(CaptureFaults, FullDiskListsOnlyWholeFramesStopsCaptureAndEndsWithStatusOne) {
    if (!on_small_disk()) GTEST_SKIP() << "cannot mount a 1 MB tmpfs (needs root): " << disk->reason;
    // A window the clock does not close within its count has no total to refuse up front.
    start("aviout on\navi_start 0\navi_end 100000000\n");
    ASSERT_EQ(quit_after(11), 1) << errors();

    // Three frames of 270 kB fit beside the model files; the fourth is cut short and removed.
    EXPECT_EQ(list(), names_of(0, 3));
    EXPECT_EQ(expect_list_of_whole_frames(), 3u);
    EXPECT_EQ(frame_files(folder), lines_of(names_of(0, 3)));
    const std::string line = "quilmar: cannot write 00003screenshot.bmp: No space left on device; "
                             "capture stopped, 3 frames kept and listed\n";
    EXPECT_NE(errors().find(line), std::string::npos) << errors();
    EXPECT_EQ(errors().find("cannot write"), errors().rfind("cannot write")) << "one line only";
    EXPECT_GE(run->lines().size(), 11u) << "the clock's lines go on after the capture stopped";
}

// Frames that cannot fit in the folder's free space are refused before the first is written.
TEST_F(CaptureFaults, FramesThatCannotFitAreRefusedUpFrontWithTheirTotal) {
    if (!on_small_disk()) GTEST_SKIP() << "cannot mount a 1 MB tmpfs (needs root): " << disk->reason;
    start("aviout on\navi_start 0\navi_end 1\n");
    ASSERT_EQ(quit_after(11), 1) << errors();
    EXPECT_EQ(list(), "");
    EXPECT_TRUE(frame_files(folder).empty());
    const std::string err = errors();
    EXPECT_NE(err.find("quilmar: the capture writes 11 frames, 3.0 MB (270 kB each, 300 x 300); "), std::string::npos)
        << err;
    EXPECT_NE(err.find("quilmar: the capture's 11 frames need 3.0 MB, more than the "), std::string::npos) << err;
    EXPECT_NE(err.find(" free in " + folder + "; nothing captured\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("cannot write"), std::string::npos) << err;
}

TEST_F(CaptureFaults, DirectoryInPlaceOfAFrameIsNotListedAndStopsTheCapture) {
    ASSERT_EQ(mkdir(dir.file(frame_name(1)).c_str(), 0755), 0);
    start("aviout on\navi_start 0\navi_end 0.3\n");
    ASSERT_EQ(quit_after(3), 1);
    EXPECT_EQ(list(), names_of(0, 1));
    EXPECT_TRUE(is_directory(dir.file(frame_name(1))));
    EXPECT_EQ(frame_files(folder), lines_of(names_of(0, 1)));
    EXPECT_NE(errors().find("cannot write 00001screenshot.bmp: Is a directory"), std::string::npos)
        << errors();
}

TEST_F(CaptureFaults, ListThatCannotBeCreatedStopsTheCaptureAndEndsWithStatusOne) {
    ASSERT_EQ(mkdir(dir.file("bitmapfilelist.lst").c_str(), 0755), 0);
    start("aviout on\navi_start 0\navi_end 0.2\n");
    ASSERT_EQ(quit_after(2), 1);
    EXPECT_TRUE(is_directory(dir.file("bitmapfilelist.lst")));
    EXPECT_TRUE(frame_files(folder).empty());
    EXPECT_NE(errors().find("cannot write bitmapfilelist.lst: Is a directory"), std::string::npos)
        << errors();
}

TEST_F(CaptureFaults, TerminationWhileCapturingListsExactlyTheWholeFramesWritten) {
    start("aviout on\navi_start 0\navi_end 1000\n");
    ASSERT_TRUE(run->wait_lines(4, kWait)) << run->output();
    run->signal(SIGTERM);
    ASSERT_EQ(run->wait_exit(kWait), 143);

    const std::vector<std::string> files = frame_files(folder);
    ASSERT_GE(files.size(), 4u);
    EXPECT_EQ(list(), names_of(0, static_cast<int>(files.size())));
    EXPECT_EQ(expect_list_of_whole_frames(), files.size());
    EXPECT_EQ(run->lines().size(), files.size());
}

// Every ending leaves a list of exactly this run's whole frames, never the earlier run's names:
// an earlier run's longer list and frames lie in the folder at the start.
struct Ending {
    const char* name;
    int sig;
    int status;  // expected status; 128 + sig for a death by the signal
};

const Ending kEndings[] = {
    {"Quit", SIGQUIT, 131},
    {"Interrupt", SIGINT, 130},
    {"HangUp", SIGHUP, 129},
    {"Kill", SIGKILL, 128 + SIGKILL},
    {"Abort", SIGABRT, 128 + SIGABRT},
    {"Segfault", SIGSEGV, 128 + SIGSEGV},
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class CaptureEndings : public CaptureFaults, public ::testing::WithParamInterface<Ending> {};

TEST_P(CaptureEndings, ListNamesExactlyThisRunsWholeFrames) {
    const Ending& e = GetParam();
    write_file(dir.file("bitmapfilelist.lst"), names_of(0, 40));
    for (int i = 0; i < 40; ++i) write_file(dir.file(frame_name(i)), "earlier run");
    start("aviout on\navi_start 0\navi_end 1000\n");
    ASSERT_TRUE(run->wait_lines(4, kWait)) << run->output();
    run->signal(e.sig);
    ASSERT_EQ(run->wait_exit(kWait), e.status);

    const size_t listed = expect_list_of_whole_frames();
    EXPECT_GE(listed, 3u);
    // A kill can fall between a frame's close and its line; that frame is whole but unlisted.
    const std::vector<std::string> files = frame_files(folder);
    const size_t whole = static_cast<size_t>(std::count_if(files.begin(), files.end(), [&](const std::string& n) {
        return read_file(dir.file(n)).size() == kFrameBytes;
    }));
    EXPECT_LE(whole - listed, 1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, CaptureEndings, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureFaults, ClosedConsoleDoesNotEndTheCapture) {
    write_setup("aviout on\navi_start 0\navi_end 1\n");
    const std::string line =
        std::string(QUILMAR_EXE) + " view.conf | head -n 2; echo ${PIPESTATUS[0]} > status";
    run = std::make_unique<ViewerRun>("bash", std::vector<std::string>{"-c", line}, folder, err_file());
    settings = "view.conf";
    const std::string window = run->wait_window(settings, kWait);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(run->wait_lines(2, kWait));
    // The console is gone after two lines; the list shows the capture going on.
    for (int waited = 0; list() != names_of(0, 11) && waited < kWait; waited += 100) usleep(100000);
    run->keys(window, {"q"});
    ASSERT_EQ(run->wait_exit(kWait), 0);
    EXPECT_EQ(read_file(dir.file("status")), "0\n") << errors();
    EXPECT_EQ(list(), names_of(0, 11));
    EXPECT_EQ(expect_list_of_whole_frames(), 11u);
}

TEST_F(CaptureFaults, SignalsIgnoredAtStartStayIgnored) {
    write_setup("aviout on\navi_start 0\navi_end 1000\n");
    const std::string line = std::string("trap '' HUP INT; exec ") + QUILMAR_EXE + " view.conf";
    run = std::make_unique<ViewerRun>("bash", std::vector<std::string>{"-c", line}, folder, err_file());
    settings = "view.conf";
    const std::string window = run->wait_window(settings, kWait);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(run->wait_lines(2, kWait));
    run->signal(SIGHUP);
    run->signal(SIGINT);
    const size_t seen = run->lines().size();
    ASSERT_TRUE(run->wait_lines(seen + 3, kWait)) << "the viewer ended on an ignored signal";
    run->keys(window, {"q"});
    ASSERT_EQ(run->wait_exit(kWait), 0);
    expect_list_of_whole_frames();
}

TEST_F(CaptureFaults, SecondViewerInTheSameFolderStopsBeforeTouchingAnyFile) {
    start("aviout on\navi_start 0\navi_end 1000\n");
    const std::string window = run->wait_window(settings, kWait);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(run->wait_lines(2, kWait));
    const std::string middle = read_file(dir.file("quilmar_middlefile.dat"));
    write_file(dir.file("other.conf"), "dxf_nonallaxis after.dxf\ndxf_allaxis before.dxf\ncycle 2\n"
                                       "aviout on\navi_start 0\navi_end 1000\n");
    struct stat before_second;
    ASSERT_EQ(stat(dir.file("delta.dxf").c_str(), &before_second), 0);

    RunResult second = run_program(QUILMAR_EXE, {"other.conf"}, dir.path(), 30,
                                   {"DISPLAY=" + XServer::instance().display(), "LIBGL_ALWAYS_SOFTWARE=1"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "quilmar: another quilmar runs in " + dir.path() +
                              "; its working files and frames are there, so this one stops (run it "
                              "in another directory)\n");
    // Not even a start without a settings file may write the empty list over this run's.
    const std::string listed = list();
    RunResult bare = run_program(QUILMAR_EXE, {}, dir.path(), 30, {"DISPLAY="});
    EXPECT_EQ(bare.status, 1);
    EXPECT_NE(bare.err.find("another quilmar runs in"), std::string::npos) << bare.err;
    EXPECT_EQ(list().substr(0, listed.size()), listed);
    EXPECT_FALSE(list().empty());
    struct stat after_second;
    ASSERT_EQ(stat(dir.file("delta.dxf").c_str(), &after_second), 0);
    EXPECT_EQ(after_second.st_mtim.tv_nsec, before_second.st_mtim.tv_nsec);
    EXPECT_EQ(read_file(dir.file("quilmar_middlefile.dat")), middle);

    run->keys(window, {"q"});
    ASSERT_EQ(run->wait_exit(kWait), 0);
    expect_list_of_whole_frames();
    // The lock goes with its holder: the next viewer in the folder starts.
    RunResult third = run_program(QUILMAR_EXE, {"other.conf"}, dir.path(), 30, {"DISPLAY="});
    EXPECT_EQ(third.err.find("another quilmar"), std::string::npos) << third.err;
}

// A window too large for the memory left: the frame's pixels cannot be had, which stops the
// capture as a failed write does, naming the frame's size.
TEST_F(CaptureFaults, FrameWhosePixelsCannotBeHadStopsTheCaptureWithItsSize) {
    // Two frames at most: one that could be had would take 768 MiB of disk.
    write_setup("aviout on\navi_start 0\navi_end 0.2\n");
    // Room for the driver's colour and depth buffers of the window (2 GiB), not for the frame too.
    run = std::make_unique<ViewerRun>("/usr/bin/prlimit",
                                      std::vector<std::string>{"--as=3000000000", QUILMAR_EXE, settings,
                                                               "-geometry", "16384x16384"},
                                      folder, err_file());
    const std::string window = run->wait_window(settings, kWait);
    ASSERT_FALSE(window.empty()) << errors();
    ASSERT_TRUE(run->wait_lines(2, kWait)) << errors();
    run->keys(window, {"q"});
    ASSERT_EQ(run->wait_exit(kWait), 1) << errors();
    EXPECT_NE(errors().find("quilmar: cannot write 00000screenshot.bmp: no memory for its 16384 x 16384 pixels "
                            "(768.0 MiB); capture stopped, 0 frames kept and listed\n"),
              std::string::npos)
        << errors();
    EXPECT_EQ(list(), "");
    EXPECT_TRUE(frame_files(folder).empty());
}

// The clean-up while a viewer captures: the viewer's folder lock keeps every frame and the list.
TEST_F(CaptureFaults, CleanUpDuringACaptureRemovesNothingAndSaysSo) {
    start("aviout on\navi_start 0\navi_end 1000\n");
    const std::string window = run->wait_window(settings, kWait);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(run->wait_lines(3, kWait));
    RunResult clean = run_program(QUILMAR_CLEAN_EXE, {}, folder, 30);
    EXPECT_EQ(clean.status, 1);
    EXPECT_EQ(clean.out, "quilmar bitmapfile clean program\n--------------------------------\n");
    EXPECT_EQ(clean.err, "quilmar_clean: a quilmar viewer is running in " + folder +
                             " and still writes its frames and bitmapfilelist.lst there; nothing removed (run "
                             "quilmar_clean after it ends)\n");
    EXPECT_TRUE(file_exists(dir.file("quilmar_middlefile.dat")));

    run->keys(window, {"q"});
    ASSERT_EQ(run->wait_exit(kWait), 0) << errors();
    EXPECT_EQ(errors().find("bitmapfilelist.lst"), std::string::npos) << errors();
    const size_t listed = expect_list_of_whole_frames();
    EXPECT_GE(listed, 3u);
    EXPECT_EQ(frame_files(folder).size(), listed);
    // Once the viewer has ended, the clean-up removes what it listed.
    clean = run_program(QUILMAR_CLEAN_EXE, {}, folder, 30);
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_TRUE(frame_files(folder).empty());
    EXPECT_FALSE(file_exists(dir.file("bitmapfilelist.lst")));
}

// A list removed under a capture (by hand, or by a clean-up that does not ask for the lock) is told
// at the end, with the frames it no longer names, and the run ends with status 1.
TEST_F(CaptureFaults, ListRemovedDuringTheCaptureIsToldAtTheEndWithStatusOne) {
    start("aviout on\navi_start 0\navi_end 1000\n");
    const std::string window = run->wait_window(settings, kWait);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(run->wait_lines(3, kWait));
    RunResult removed = run_program("/bin/rm", {"bitmapfilelist.lst"}, folder, 30);
    ASSERT_EQ(removed.status, 0) << removed.err;
    const size_t seen = run->lines().size();
    ASSERT_TRUE(run->wait_lines(seen + 3, kWait));
    run->keys(window, {"q"});
    ASSERT_EQ(run->wait_exit(kWait), 1) << errors();

    EXPECT_FALSE(file_exists(dir.file("bitmapfilelist.lst")));
    const std::string err = errors();
    const std::string head = "quilmar: bitmapfilelist.lst was removed or replaced by another process during the "
                             "capture; ";
    const size_t at = err.find(head);
    ASSERT_NE(at, std::string::npos) << err;
    unsigned count = 0;
    char first[64] = "";
    ASSERT_EQ(std::sscanf(err.c_str() + at + head.size(), "%u frames from %63s on are listed nowhere", &count, first), 2)
        << err;
    EXPECT_GE(count, 2u);
    // The frames from the first unlisted one on are exactly those the clock reported after it.
    const std::vector<std::string> files = frame_files(folder);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files.end() - std::find(files.begin(), files.end(), first), static_cast<long>(count)) << first;
    EXPECT_EQ(err.find('\n', at), err.size() - 1) << "one line, the last: " << err;
}

}  // namespace
