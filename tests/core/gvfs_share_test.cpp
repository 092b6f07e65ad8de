// A folder on a Windows share as GNOME's Files opens it: gvfs's FUSE view of
// a Samba share on the loopback (testing/gvfs_share). The view has no hard
// links (EPERM), and its no-replace rename is a look at the new name on the
// server before a rename that removes what the server finds there by then;
// the server itself makes a new file only where the name is free. A share
// that goes away answers EIO.

#include "testing/gvfs_share.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/batch_rename.h"
#include "core/rename_file.h"
#include "testing/mounted_volume.h"
#include "testing/scratch.h"
#include "tests/core/test_support.h"
#include "ui/platform/volumes.h"

namespace {

using test::RecordingDialog;
using Call = test::FaultyFileSystem::Call;

core::FileSystem& fs = core::SystemFileSystem();

std::string WithHeader(const std::string& name) { return "H_" + name; }

class GvfsShareTest : public testing::Test {
protected:
    static void SetUpTestSuite() { share = std::make_unique<test::GvfsShare>(test::FreshDirectory("gvfs")); }
    static void TearDownTestSuite() { share.reset(); }

    void SetUp() override {
        ASSERT_EQ(share->problem(), "");
        folder = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(share->exported() + "/" + folder);
    }
    void TearDown() override { (void)::chdir(test::TemporaryRoot().c_str()); }

    std::string client(const std::string& name = "") const { return share->path() + "/" + folder + "/" + name; }
    std::string onServer(const std::string& name = "") const { return share->exported() + "/" + folder + "/" + name; }

    static inline std::unique_ptr<test::GvfsShare> share;
    std::string folder;
};

TEST_F(GvfsShareTest, EveryStepKeepsEveryFile) {
    std::vector<test::CameraFiles> folders;
    for (const int size : {1, 64}) {
        std::filesystem::create_directories(client(std::to_string(size)));
        folders.emplace_back(client(std::to_string(size)), size, 1);
    }
    for (const test::CardStep& step : test::CardSteps())
        for (test::CameraFiles& files : folders) test::RunCardStep(fs, step, files);
}

// Another program on the server creates each file's new name while the
// header batch runs, at a random moment of that file's rename. The server
// refuses it where the name was taken for the rename first; else the rename
// finds it. Either way it keeps its bytes, and the file its name, with its
// dialog; every file of the batch stays whole under exactly one name.
TEST_F(GvfsShareTest, ANameTakenOnTheServerDuringABatchIsNeverReplaced) {
    constexpr int kFiles = 1000;
    test::CameraFiles files(onServer(), kFiles, 1);
    core::DirectoryListing list;
    ASSERT_TRUE(test::ReadInto(fs, client(), list).ok());
    ASSERT_EQ(list.Names.size(), static_cast<std::size_t>(kFiles));
    const std::vector<std::string> names = list.Names;  // the batch lists its folder afresh at its end

    // Shared with the racer: how many renames the batch has begun, and which
    // names the racer made.
    struct Race {
        std::atomic<int> begun;
        bool made[kFiles];
    };
    void* memory = ::mmap(nullptr, sizeof(Race), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Race& race = *new (memory) Race{};
    const pid_t racer = ::fork();
    ASSERT_GE(racer, 0);
    if (racer == 0) {
        std::srand(29);
        for (int i = 0; i < kFiles; ++i) {
            while (race.begun.load() <= i) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 4000));
            const std::string name = onServer(WithHeader(names[i]));
            race.made[i] = ::access(name.c_str(), F_OK) != 0 && test::AddNewcomer(name);
        }
        ::_exit(0);
    }
    test::FaultyFileSystem counting;
    counting.inject({.call = Call::MakeFile, .match = "", .error = 0, .before = [&] { ++race.begun; }});
    RecordingDialog dialog;
    const core::RenameReport report = core::PrefixAll({counting, dialog}, list, "H_");
    race.begun = kFiles;
    int status = 0;
    ASSERT_EQ(::waitpid(racer, &status, 0), racer);

    int made = 0;
    int kept = 0;
    std::vector<std::string> keptNames;
    std::vector<std::string> told;
    for (int i = 0; i < kFiles; ++i) {
        if (!race.made[i]) continue;
        ++made;
        const std::string newcomer = onServer(WithHeader(names[i]));
        if (test::ContentOf(newcomer) != "newcomer") continue;  // replaced by the file of the batch
        ++kept;
        keptNames.push_back(names[i]);
        told.push_back(names[i] + " cannot be renamed");
        ASSERT_EQ(::unlink(newcomer.c_str()), 0);
    }
    std::cout << "newcomers " << made << ", kept " << kept << ", replaced " << made - kept << " of " << kFiles
              << " renames\n";
    EXPECT_EQ(kept, made) << "newcomers replaced";
    EXPECT_EQ(dialog.texts, told);
    EXPECT_EQ(report.renamed, static_cast<std::size_t>(kFiles - kept));
    EXPECT_FALSE(report.stopped());
    files.renamed([&](const std::string& name) {
        return std::find(keptNames.begin(), keptNames.end(), name) != keptNames.end() ? name : WithHeader(name);
    });
    EXPECT_TRUE(files.intact());
    ::munmap(memory, sizeof(Race));
}

// A rename that fails once the new name has been taken for it: the file
// stays whole under its old name, and the empty file that took the new name
// stays too, as the view cannot tell it from a newcomer under that name.
TEST_F(GvfsShareTest, ARenameThatFailsKeepsTheFileUnderItsOldName) {
    std::ofstream(onServer("IMG_1001.JPG")) << "picture";
    const core::Outcome<core::UniqueFd> dir = fs.openDirectory(core::kCurrentDirectory, client());
    ASSERT_TRUE(dir.ok());
    test::FaultyFileSystem failing;
    failing.fail(Call::RenamePlain, "/H_IMG_1001.JPG", EACCES);
    core::Renamer renamer(failing, dir.value().get());
    const core::RenameAnswer answer = renamer.rename("IMG_1001.JPG", "H_IMG_1001.JPG");
    EXPECT_EQ(answer.result.error(), EACCES);
    EXPECT_FALSE(answer.lost);
    EXPECT_EQ(test::EntriesOf(onServer()), (std::vector<std::string>{"H_IMG_1001.JPG", "IMG_1001.JPG"}));
    EXPECT_EQ(test::ContentOf(onServer("IMG_1001.JPG")), "picture");
    EXPECT_EQ(test::ContentOf(onServer("H_IMG_1001.JPG")), "");
}

// GNOME's Files has the share open: the drive chooser offers it, named as
// Files names it.
TEST_F(GvfsShareTest, TheDriveChooserOffersTheShare) {
    const std::vector<ui::Volume> volumes = ui::DiscoverVolumes();
    std::string offered;
    for (const ui::Volume& volume : volumes) offered += " " + ui::VolumeCaption(volume);
    EXPECT_NE(std::find(volumes.begin(), volumes.end(), ui::Volume{share->path(), "share on " + share->server()}),
              volumes.end())
        << "offered:" << offered;
}

// The server goes away in the middle of a header batch: the first rename
// after it fails with an input/output error, which every remaining file
// would meet, so that the batch stops after one dialog, every file under
// exactly one name.
TEST(GvfsShareGone, TheBatchStopsAfterOneDialog) {
    test::GvfsShare gone(test::FreshDirectory("gvfs-gone"));
    ASSERT_EQ(gone.problem(), "");
    test::CameraFiles files(gone.exported(), 30, 1);
    test::FaultyFileSystem stopping;
    stopping.inject(
        {.call = Call::MakeFile, .match = "H_IMG_1010.JPG", .times = 1, .before = [&] { gone.killServer(); }});
    core::DirectoryListing list;
    ASSERT_TRUE(test::ReadInto(stopping, gone.path(), list).ok());
    RecordingDialog dialog;
    const core::RenameReport report = core::PrefixAll({stopping, dialog}, list, "H_");
    EXPECT_TRUE(report.stopped());
    EXPECT_EQ(report.stoppedBy.error(), EIO);
    EXPECT_EQ(dialog.texts, std::vector<std::string>{"IMG_1010.JPG cannot be renamed"});
    EXPECT_EQ(report.renamed, 9u);
    std::size_t renamed = 0;
    EXPECT_TRUE(files.intactUnderOldOrNewName(WithHeader, renamed));
    EXPECT_EQ(renamed, 9u);
}

}  // namespace
