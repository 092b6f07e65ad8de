// A folder on a NAS through the kernel's own SMB client, cifs (SMB 3.1.1 and
// SMB 1.0), from Samba's smbd on the loopback: these cases run inside a
// kernel of their own (testing/uml). The cifs client checks the no-replace
// rename only against its own lookup and sends the server a rename that
// replaces; the server makes a hard link only where the name is free. Samba
// matches names without regard to letter case (case sensitive = auto) on
// SMB 3, and by their spelling on SMB 1.0 with its Unix extensions.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/batch_rename.h"
#include "core/single_rename.h"
#include "testing/mounted_volume.h"
#include "testing/scratch.h"
#include "testing/uml/smb_share.h"
#include "tests/core/test_support.h"

namespace {

using test::RecordingDialog;
using test::uml::SmbMount;
using test::uml::SmbServer;
using Call = test::FaultyFileSystem::Call;

core::FileSystem& fs = core::SystemFileSystem();

std::string WithHeader(const std::string& name) { return "H_" + name; }

std::string CameraName(int i) { return "IMG_" + std::to_string(1000 + i) + ".JPG"; }

class KernelCifsTest : public testing::TestWithParam<const char*> {
protected:
    // One server for the whole suite; each test mounts it afresh.
    static SmbServer& Server() {
        if (scratch == nullptr) scratch = std::make_unique<test::ScratchDir>();
        if (server == nullptr) server = std::make_unique<SmbServer>(scratch->path());
        return *server;
    }
    static void TearDownTestSuite() {
        server.reset();
        scratch.reset();
    }

    // Mounts the share with `options` and makes the test's own folder on it.
    void mount(const std::string& options = "") {
        ASSERT_EQ(Server().problem(), "");
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        share = std::make_unique<SmbMount>(scratch->path() + "/client", GetParam(), options);
        ASSERT_EQ(share->problem(), "");
        folder = std::string(name.begin(), name.begin() + name.find('/')) + "-" + GetParam();
        std::filesystem::create_directories(onServer());
    }
    std::string client(const std::string& name = "") const { return share->path() + "/" + folder + "/" + name; }
    std::string onServer(const std::string& name = "") const { return Server().shared() + "/" + folder + "/" + name; }
    void TearDown() override {
        (void)::chdir(test::TemporaryRoot().c_str());
        share.reset();
    }

    void waitUntilTheShareAnswers() const {
        core::DirectoryListing list;
        while (!test::ReadInto(fs, client(), list).ok()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    static inline std::unique_ptr<test::ScratchDir> scratch;
    static inline std::unique_ptr<SmbServer> server;
    std::unique_ptr<SmbMount> share;
    std::string folder;
};

// The folders are made, and checked, on the server.
TEST_P(KernelCifsTest, EveryStepKeepsEveryFile) {
    ASSERT_NO_FATAL_FAILURE(mount());
    std::vector<test::CameraFiles> folders;
    for (const int size : {1, 64, 1000}) {
        std::filesystem::create_directories(onServer(std::to_string(size)));
        folders.emplace_back(onServer(std::to_string(size)), size, 1);
    }
    for (const test::CardStep& step : test::CardSteps())
        for (test::CameraFiles& files : folders)
            test::RunCardStep(fs, step, files, client(std::filesystem::path(files.directory()).filename()));
}

// A single rename that changes the letter case only, as the window makes it
// after a click on the file.
TEST_P(KernelCifsTest, ASingleRenameChangesTheLetterCaseOnly) {
    ASSERT_NO_FATAL_FAILURE(mount());
    test::CameraFiles files(onServer(), 3, 1);
    core::DirectoryListing list;
    ASSERT_TRUE(test::ReadInto(fs, client(), list).ok());
    core::SharedState state;
    core::BeginRename(state, list.Directory + "/IMG_1002.JPG");
    state.NewName = "img_1002.JPG";
    RecordingDialog dialog;
    const core::RenameReport report = core::ConfirmRename({fs, dialog}, state, list);
    EXPECT_EQ(report.renamed, 1u);
    EXPECT_TRUE(dialog.texts.empty()) << dialog.texts.front();
    files.renamed("IMG_1002.JPG", "img_1002.JPG");
    EXPECT_TRUE(files.intact());
}

// Another program on the NAS: each time a file leaves its old name on the
// server, it creates the next file's new name there (with O_EXCL), so that
// the newcomer appears while the batch is at that file. Counts the
// newcomers it made.
class Racer {
public:
    Racer(const std::string& directory, int count) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(made_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(made_[0]);
            race(directory, count, ready[1], made_[1]);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(made_[1]);
        char byte = 0;
        (void)::read(ready[0], &byte, 1);  // watching
        ::close(ready[0]);
    }
    // Ends the racer; how many newcomers it made.
    int stop() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        int made = 0;
        while (::read(made_[0], &made, sizeof made) == sizeof made) {
        }
        ::close(made_[0]);
        return made;
    }

private:
    // Tells `ready` once it watches, and `made` its count after each newcomer.
    static void race(const std::string& directory, int count, int ready, int made) {
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(watch, directory.c_str(), IN_DELETE | IN_MOVED_FROM);
        (void)::write(ready, "r", 1);
        ::close(ready);
        int newcomers = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            if (length <= 0) break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const std::string name = event->len > 0 ? event->name : "";
                if (!name.starts_with("IMG_")) continue;
                const int next = std::atoi(name.c_str() + 4) - 1000 + 1;
                if (next <= count && test::AddNewcomer(directory + "/" + WithHeader(CameraName(next)))) {
                    ++newcomers;
                    (void)::write(made, &newcomers, sizeof newcomers);
                }
            }
        }
    }
    int made_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Newcomers made on the server while the batch runs are never replaced:
// each keeps its bytes, the file whose new name it took keeps its old name
// (and has its dialog), and every other file is renamed.
TEST_P(KernelCifsTest, NewcomersMadeOnTheServerDuringABatchAreNeverReplaced) {
    ASSERT_NO_FATAL_FAILURE(mount());
    constexpr int kFiles = 300;
    for (int race = 1; race <= 3; ++race) {
        SCOPED_TRACE("race " + std::to_string(race));
        const std::string directory = std::to_string(race);
        std::filesystem::create_directories(onServer(directory));
        for (int i = 1; i <= kFiles; ++i) std::ofstream(onServer(directory + "/" + CameraName(i))) << CameraName(i);
        core::DirectoryListing list;
        ASSERT_TRUE(test::ReadInto(fs, client(directory), list).ok());
        Racer racer(onServer(directory), kFiles);
        RecordingDialog dialog;
        const core::RenameReport report = core::PrefixAll({fs, dialog}, list, "H_");
        const int made = racer.stop();

        int kept = 0;
        int replaced = 0;
        int unrenamed = 0;
        for (int i = 1; i <= kFiles; ++i) {
            const std::string oldName = CameraName(i);
            const std::string atOld = test::ContentOf(onServer(directory + "/" + oldName));
            const std::string atNew = test::ContentOf(onServer(directory + "/" + WithHeader(oldName)));
            if (atNew == "newcomer") ++kept;
            if (atOld == oldName) ++unrenamed;
            // The file itself, under exactly one of its names.
            EXPECT_TRUE((atOld == oldName) != (atNew == oldName)) << oldName;
        }
        replaced = made - kept;
        std::cout << "race " << race << ": " << made << " newcomers made, " << replaced << " replaced; "
                  << report.renamed << " files renamed, " << unrenamed << " kept their name\n";
        EXPECT_EQ(replaced, 0);
        EXPECT_EQ(report.renamed + unrenamed, static_cast<std::size_t>(kFiles));
        EXPECT_EQ(dialog.texts.size(), static_cast<std::size_t>(unrenamed));
        EXPECT_FALSE(report.stopped());
    }
}

// The cases that need one dialect only: the one a desktop mounts by default.
class KernelCifsModernTest : public KernelCifsTest {
protected:
    // smbd killed in the middle of a header batch on a mount with `options`,
    // just before the first call that names the tenth file's new name; runs
    // the batch on a thread of its own and hands back what it did.
    struct Killed {
        std::thread batch;
        core::RenameReport report;
        RecordingDialog dialog;
        std::atomic<bool> done = false;
        std::atomic<pid_t> tid = 0;
    };
    void startABatchThatMeetsAKilledServer(const std::string& options, Killed& killed) {
        ASSERT_NO_FATAL_FAILURE(mount(options));
        files = std::make_unique<test::CameraFiles>(onServer(), 30, 1);
        killing.inject({.match = "H_IMG_1010.JPG", .times = 1, .before = [this] {
                            EXPECT_TRUE(Server().kill());
                            serverKilled = true;
                        }});
        ASSERT_TRUE(test::ReadInto(killing, client(), list).ok());
        killed.batch = std::thread([this, &killed] {
            killed.tid = static_cast<pid_t>(::syscall(SYS_gettid));
            killed.report = core::PrefixAll({killing, killed.dialog}, list, "H_");
            killed.done = true;
        });
    }
    // Starts smbd again, and returns once the share answers.
    void startTheServerAgain() {
        ASSERT_TRUE(Server().start());
        waitUntilTheShareAnswers();
    }

    std::unique_ptr<test::CameraFiles> files;
    test::FaultyFileSystem killing;
    std::atomic<bool> serverKilled = false;
    core::DirectoryListing list;
};

// On a soft mount each call fails, with EHOSTDOWN, once the client has
// waited for the server for about ten seconds: the batch stops after that
// file's one dialog, and every file is under exactly one name.
TEST_P(KernelCifsModernTest, TheServerKilledDuringABatchOnASoftMountStopsIt) {
    Killed killed;
    ASSERT_NO_FATAL_FAILURE(startABatchThatMeetsAKilledServer("soft,echo_interval=1", killed));
    killed.batch.join();
    EXPECT_EQ(killed.dialog.texts, std::vector<std::string>{"IMG_1010.JPG cannot be renamed"});
    EXPECT_EQ(killed.report.stoppedBy.error(), EHOSTDOWN);
    EXPECT_EQ(killed.report.renamed, 9u);
    ASSERT_NO_FATAL_FAILURE(startTheServerAgain());
    std::size_t renamed = 0;
    EXPECT_TRUE(files->intactUnderOldOrNewName(WithHeader, renamed));
    EXPECT_EQ(renamed, 9u);
}

// Whether the thread `tid` of this process sleeps in the kernel.
bool Sleeps(pid_t tid) {
    const std::string stat = test::ContentOf("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && stat.size() > end + 2 && (stat[end + 2] == 'S' || stat[end + 2] == 'D');
}

// On a hard mount the client waits for the server for ever: the batch's
// thread waits until smbd is back, then the batch finishes with every file
// renamed and no dialog.
TEST_P(KernelCifsModernTest, TheServerKilledDuringABatchOnAHardMountHoldsItUntilTheServerIsBack) {
    Killed killed;
    ASSERT_NO_FATAL_FAILURE(startABatchThatMeetsAKilledServer("hard,echo_interval=1", killed));
    // The kill has been made, and the batch waits in the kernel.
    while (!serverKilled || !Sleeps(killed.tid)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(killed.done);
    // The listing made the share's folder the current directory, and a shell
    // started there would wait for the share too.
    ASSERT_EQ(::chdir(test::TemporaryRoot().c_str()), 0);
    ASSERT_TRUE(Server().start());
    killed.batch.join();
    EXPECT_TRUE(killed.dialog.texts.empty()) << killed.dialog.texts.front();
    EXPECT_EQ(killed.report.renamed, 30u);
    files->renamed(WithHeader);
    EXPECT_TRUE(files->intact());
}

// The SMB requests the client has sent on all its shares, as
// /proc/fs/cifs/Stats counts them.
long SmbRequestsSent() {
    std::ifstream stats("/proc/fs/cifs/Stats");
    long sent = 0;
    for (std::string line; std::getline(stats, line);)
        if (line.starts_with("SMBs: ")) sent += std::atol(line.c_str() + 6);
    return sent;
}

// A 1,000-file header batch beside the floor of a rename that never
// replaces here, a plain loop of link and unlink on the same share: it sends
// the server no more requests a file. Prints both times too; the benchmarks,
// not this test, judge times.
TEST_P(KernelCifsModernTest, AHeaderBatchCostsALinkAndARemovalPerFile) {
    ASSERT_NO_FATAL_FAILURE(mount());
    constexpr int kFiles = 1000;
    for (const char* directory : {"loop", "batch"}) {
        std::filesystem::create_directories(onServer(directory));
        for (int i = 1; i <= kFiles; ++i) std::ofstream(onServer(std::string(directory) + "/" + CameraName(i)));
    }
    core::DirectoryListing list;
    ASSERT_TRUE(test::ReadInto(fs, client("loop"), list).ok());
    long sent = SmbRequestsSent();
    auto start = std::chrono::steady_clock::now();
    for (const std::string& name : list.Names) {
        ASSERT_EQ(::linkat(list.DirFd(), name.c_str(), list.DirFd(), WithHeader(name).c_str(), 0), 0) << name;
        ASSERT_EQ(::unlinkat(list.DirFd(), name.c_str(), 0), 0) << name;
    }
    const double loop = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double loopRequests = static_cast<double>(SmbRequestsSent() - sent) / kFiles;

    ASSERT_TRUE(test::ReadInto(fs, client("batch"), list).ok());
    sent = SmbRequestsSent();
    start = std::chrono::steady_clock::now();
    RecordingDialog dialog;
    const core::RenameReport report = core::PrefixAll({fs, dialog}, list, "H_");
    const double batch = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double batchRequests = static_cast<double>(SmbRequestsSent() - sent) / kFiles;
    EXPECT_EQ(report.renamed, static_cast<std::size_t>(kFiles));
    // One more request a file (a lookup) would add a thousand.
    EXPECT_LE(batchRequests, loopRequests + 0.1);
    std::cout << "cifs " << GetParam() << ": header batch of " << kFiles << " files " << batch << " s ("
              << batchRequests << " SMB requests a file, the listing read again included), link + unlink loop " << loop
              << " s (" << loopRequests << "), " << batch / loop << "x\n";
}

INSTANTIATE_TEST_SUITE_P(Cifs, KernelCifsTest, testing::Values("3.1.1", "1.0"), [](const auto& info) {
    return std::string("smb") + (info.param[0] == '3' ? "3_1_1" : "1_0");
});

INSTANTIATE_TEST_SUITE_P(Cifs, KernelCifsModernTest, testing::Values("3.1.1"),
                         [](const auto&) { return std::string("smb3_1_1"); });

}  // namespace
