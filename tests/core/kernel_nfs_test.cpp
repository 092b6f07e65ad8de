// A folder on a NAS, through the kernel's own NFS client (versions 3 and
// 4.2), from the kernel's NFS server on the loopback: these cases run inside
// a kernel of their own (testing/uml). NFS refuses the no-replace rename
// (EINVAL) but links, keeps attribute caches, and may stop answering.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/batch_rename.h"
#include "testing/mounted_volume.h"
#include "testing/scratch.h"
#include "testing/uml/nfs_share.h"
#include "tests/core/test_support.h"

namespace {

using test::RecordingDialog;
using test::uml::NfsMount;
using test::uml::NfsServer;
using Call = test::FaultyFileSystem::Call;

core::FileSystem& fs = core::SystemFileSystem();

std::string WithHeader(const std::string& name) { return "H_" + name; }

class KernelNfsTest : public testing::TestWithParam<const char*> {
protected:
    // One server for the whole suite; each test mounts it afresh.
    static NfsServer& Server() {
        if (scratch == nullptr) scratch = std::make_unique<test::ScratchDir>();
        if (server == nullptr) server = std::make_unique<NfsServer>(scratch->path());
        return *server;
    }
    static void TearDownTestSuite() {
        server.reset();
        scratch.reset();
    }

    // Mounts the share with `options` and makes the test's own folder on it.
    void mount(const std::string& options) {
        ASSERT_EQ(Server().problem(), "");
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string mountPoint = scratch->path() + "/client";
        share = std::make_unique<NfsMount>(Server(), mountPoint, GetParam(), options);
        ASSERT_EQ(share->problem(), "");
        folder = std::string(name.begin(), name.begin() + name.find('/')) + "-" + GetParam();
        std::filesystem::create_directories(share->path() + "/" + folder);
    }
    std::string client(const std::string& name = "") const { return share->path() + "/" + folder + "/" + name; }
    std::string onServer(const std::string& name = "") const { return Server().exported() + "/" + folder + "/" + name; }
    void TearDown() override {
        (void)::chdir(test::TemporaryRoot().c_str());
        share.reset();
    }

    // Waits until the share answers again after the server's start: the
    // folder can be read through it.
    // `told`, where given, are the dialogs the batch must show.
    void stopTheServerDuringABatch(test::FaultyFileSystem::Fault fault, std::vector<std::string> told = {});

    void waitUntilTheShareAnswers() const {
        core::DirectoryListing list;
        while (!test::ReadInto(fs, client(), list).ok()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    static inline std::unique_ptr<test::ScratchDir> scratch;
    static inline std::unique_ptr<NfsServer> server;
    std::unique_ptr<NfsMount> share;
    std::string folder;
};

TEST_P(KernelNfsTest, EveryStepKeepsEveryFile) {
    ASSERT_NO_FATAL_FAILURE(mount("soft,timeo=50,retrans=2"));
    std::vector<test::CameraFiles> folders;
    for (const int size : {1, 17, 64}) {
        std::filesystem::create_directories(client(std::to_string(size)));
        folders.emplace_back(client(std::to_string(size)), size, 1);
    }
    for (const test::CardStep& step : test::CardSteps())
        for (test::CameraFiles& files : folders) test::RunCardStep(fs, step, files);
}

// Another program on the NAS takes a file's new name while the batch runs:
// what it made stays, the file keeps its name and has its dialog, and the
// batch goes on.
TEST_P(KernelNfsTest, ANameTakenOnTheServerDuringABatchIsNeverReplaced) {
    ASSERT_NO_FATAL_FAILURE(mount("soft,timeo=50,retrans=2"));
    test::CameraFiles files(client(), 10, 1);
    test::FaultyFileSystem racing;
    racing.inject({.match = "H_IMG_1003.JPG", .times = 1, .before = [&] {
                       EXPECT_TRUE(test::AddNewcomer(onServer("H_IMG_1007.JPG")));
                   }});
    core::DirectoryListing list;
    ASSERT_TRUE(test::ReadInto(racing, client(), list).ok());
    RecordingDialog dialog;
    const core::RenameReport report = core::PrefixAll({racing, dialog}, list, "H_");
    EXPECT_EQ(report.renamed, 9u);
    EXPECT_EQ(dialog.texts, std::vector<std::string>{"IMG_1007.JPG cannot be renamed"});
    EXPECT_EQ(test::ContentOf(client("H_IMG_1007.JPG")), "newcomer");
    // Removed through the client: a removal on the server stays unseen by a
    // version 3 client for as long as it keeps the folder's attributes.
    ASSERT_EQ(::unlink(client("H_IMG_1007.JPG").c_str()), 0);
    files.renamed([](const std::string& name) { return name == "IMG_1007.JPG" ? name : WithHeader(name); });
    EXPECT_TRUE(files.intact());
}

// The NAS stops answering in the middle of a batch, on a soft mount, just
// before the call `fault` names: the calls fail after the mount's timeout,
// the batch ends with few dialogs, and once the NAS is back every file is
// under exactly one name, but for one the dialog tells is under both.
void KernelNfsTest::stopTheServerDuringABatch(test::FaultyFileSystem::Fault fault, std::vector<std::string> told) {
    ASSERT_NO_FATAL_FAILURE(mount("soft,timeo=10,retrans=1"));
    test::CameraFiles files(client(), 30, 1);
    test::FaultyFileSystem stopping;
    fault.times = 1;
    fault.before = [&] { EXPECT_TRUE(Server().stop()); };
    stopping.inject(fault);
    core::DirectoryListing list;
    ASSERT_TRUE(test::ReadInto(stopping, client(), list).ok());
    RecordingDialog dialog;
    const core::RenameReport report = core::PrefixAll({stopping, dialog}, list, "H_");
    EXPECT_LE(dialog.texts.size(), 3u);
    EXPECT_TRUE(report.stopped());
    for (const std::string& text : dialog.texts) std::cout << "dialog: " << text << "\n";
    std::cout << "renamed " << report.renamed << ", failed " << report.failed << ", stopped by "
              << report.stoppedBy.error() << ", flush " << report.flushed.error() << "\n";
    if (!told.empty()) EXPECT_EQ(dialog.texts, told);
    ASSERT_TRUE(Server().start());
    list = {};
    waitUntilTheShareAnswers();
    // A file told to be under both names is one file under both; the user
    // removes the name it should not have.
    const std::string alsoNamed = ", it is now also named ";
    for (const std::string& text : dialog.texts) {
        const std::size_t at = text.find(alsoNamed);
        if (at == std::string::npos) continue;
        const std::string oldName = text.substr(0, text.find(' '));
        const std::string newName = text.substr(at + alsoNamed.size());
        EXPECT_TRUE(std::filesystem::equivalent(client(oldName), client(newName)));
        EXPECT_EQ(::unlink(client(newName).c_str()), 0);
    }
    std::size_t renamed = 0;
    EXPECT_TRUE(files.intactUnderOldOrNewName(WithHeader, renamed));
    EXPECT_EQ(renamed, report.renamed);
}

// Before the tenth file's new name is linked.
TEST_P(KernelNfsTest, TheServerStoppedBeforeALinkOnASoftMountLosesNoFile) {
    stopTheServerDuringABatch({.call = Call::Link, .match = "H_IMG_1010.JPG"});
}

// Between the link of the tenth file's new name and the removal of its old
// name: neither name can be removed while the server is away, and the dialog
// says the file has both.
TEST_P(KernelNfsTest, TheServerStoppedBeforeAnUnlinkOnASoftMountTellsTheFileHasBothNames) {
    stopTheServerDuringABatch({.call = Call::Unlink, .match = "/IMG_1010.JPG"},
                              {"IMG_1010.JPG cannot be renamed, it is now also named H_IMG_1010.JPG"});
}

// Whether the thread `tid` of this process waits in the kernel for an NFS
// server that does not answer.
bool WaitsForTheServer(pid_t tid) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::string stat = test::ContentOf(task + "/stat");
    const std::size_t end = stat.rfind(')');
    const bool uninterruptible = end != std::string::npos && stat.size() > end + 2 && stat[end + 2] == 'D';
    const std::string channel = test::ContentOf(task + "/wchan");
    return uninterruptible &&
           (channel == "0" || channel.find("rpc") != std::string::npos || channel.find("nfs") != std::string::npos);
}

// Starts a header batch on a thread of its own and returns once that thread
// waits for the server.
std::thread StartBatchThatWaits(const std::string& directory, std::atomic<bool>& done) {
    std::atomic<pid_t> tid = 0;
    std::thread batch([&tid, &done, directory] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        core::DirectoryListing list;
        if (test::ReadInto(fs, directory, list).ok()) {
            RecordingDialog dialog;
            (void)core::PrefixAll({fs, dialog}, list, "H_");
        }
        done = true;
    });
    while (tid == 0 || !WaitsForTheServer(tid)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return batch;
}

// On a hard mount the kernel waits for the NAS for ever: the batch's thread
// hangs in the kernel until the server answers again, then finishes with
// every file renamed.
TEST_P(KernelNfsTest, OnAHardMountTheBatchWaitsForTheServerAndFinishes) {
    ASSERT_NO_FATAL_FAILURE(mount("hard,timeo=10,retrans=1"));
    test::CameraFiles files(client(), 12, 1);
    ASSERT_TRUE(Server().stop());
    std::atomic<bool> done = false;
    std::thread batch = StartBatchThatWaits(client(), done);
    EXPECT_FALSE(done);
    ASSERT_TRUE(Server().start());
    batch.join();
    files.renamed(WithHeader);
    EXPECT_TRUE(files.intact());
}

// The program can still end while its batch's thread waits in the kernel for
// a hard mount's server: the wait gives way to the end of the process.
TEST_P(KernelNfsTest, OnAHardMountTheProgramEndsWhileItsBatchWaits) {
    ASSERT_NO_FATAL_FAILURE(mount("hard,timeo=10,retrans=1"));
    test::CameraFiles files(client(), 12, 1);
    ASSERT_TRUE(Server().stop());
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        std::atomic<bool> done = false;
        std::thread batch = StartBatchThatWaits(client(), done);
        batch.detach();
        ::_exit(0);  // the end of the process, with its batch thread in the kernel
    }
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(Server().start());
    waitUntilTheShareAnswers();
    std::size_t renamed = 0;
    EXPECT_TRUE(files.intactUnderOldOrNewName(WithHeader, renamed));
    EXPECT_EQ(renamed, 0u);
}

// The calls the client has made to the server through the mount at `path`,
// by operation, as /proc/self/mountstats counts them.
std::map<std::string, long> ServerCalls(const std::string& path) {
    std::ifstream stats("/proc/self/mountstats");
    std::map<std::string, long> calls;
    bool ours = false;
    for (std::string line; std::getline(stats, line);) {
        if (line.starts_with("device ")) ours = line.find(" mounted on " + path + " ") != std::string::npos;
        std::istringstream words(line);
        std::string op;
        long count = 0;
        if (ours && words >> op >> count && op.size() > 1 && op.back() == ':' && std::isupper(op.front()))
            calls[op.substr(0, op.size() - 1)] += count;
    }
    return calls;
}

// The calls made to the server between two counts, by operation, and in all.
struct CallsMade {
    std::map<std::string, long> byOperation;
    long total = 0;
};
CallsMade Between(const std::map<std::string, long>& before, const std::map<std::string, long>& after) {
    CallsMade made;
    for (const auto& [op, count] : after) {
        const auto then = before.find(op);
        const long calls = count - (then == before.end() ? 0 : then->second);
        if (calls == 0) continue;
        made.byOperation[op] = calls;
        made.total += calls;
    }
    return made;
}
std::ostream& operator<<(std::ostream& out, const CallsMade& made) {
    for (const auto& [op, count] : made.byOperation) out << " " << op << " " << count;
    return out;
}

// A header batch costs the server what a plain loop of link and unlink on
// the same folder costs, the floor of a rename that never replaces here: a
// LINK, a REMOVE and the ACCESS by which the client checks the folder again
// after each change, for each file; the batch adds only a few calls of its
// own (the free space, the listing read again).
TEST_P(KernelNfsTest, AHeaderBatchCostsTheServerWhatALinkAndUnlinkLoopCosts) {
    ASSERT_NO_FATAL_FAILURE(mount("soft,timeo=50,retrans=2"));
    constexpr int kFiles = 200;
    for (const char* directory : {"loop", "batch"}) {
        std::filesystem::create_directories(onServer(directory));
        test::CameraFiles(onServer(directory), kFiles, 1);
    }
    core::DirectoryListing list;
    ASSERT_TRUE(test::ReadInto(fs, client("loop"), list).ok());
    std::map<std::string, long> before = ServerCalls(share->path());
    for (const std::string& name : list.Names) {
        ASSERT_EQ(::linkat(list.DirFd(), name.c_str(), list.DirFd(), WithHeader(name).c_str(), 0), 0) << name;
        ASSERT_EQ(::unlinkat(list.DirFd(), name.c_str(), 0), 0) << name;
    }
    const CallsMade loop = Between(before, ServerCalls(share->path()));

    ASSERT_TRUE(test::ReadInto(fs, client("batch"), list).ok());
    before = ServerCalls(share->path());
    RecordingDialog dialog;
    const core::RenameReport report = core::PrefixAll({fs, dialog}, list, "H_");
    const CallsMade batch = Between(before, ServerCalls(share->path()));
    EXPECT_EQ(report.renamed, static_cast<std::size_t>(kFiles));
    std::cout << "NFS " << GetParam() << ", calls to the server for " << kFiles << " files: header batch" << batch
              << "; link + unlink loop" << loop << "\n";
    EXPECT_EQ(batch.byOperation.at("LINK"), kFiles);
    EXPECT_EQ(batch.byOperation.at("REMOVE"), kFiles);
    EXPECT_LE(batch.total, loop.total + 10);
}

INSTANTIATE_TEST_SUITE_P(Nfs, KernelNfsTest, testing::Values("3", "4.2"),
                         [](const auto& info) { return std::string("v") + (info.param[0] == '3' ? "3" : "4_2"); });

}  // namespace
