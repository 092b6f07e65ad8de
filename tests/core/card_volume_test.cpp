// Renames on camera-card file systems, FAT and exFAT, mounted through FUSE
// as on older systems and in containers: case-insensitive, without hard
// links and without the no-replace rename. Where this machine cannot mount
// such a volume the tests are skipped.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "core/batch_rename.h"
#include "core/rename_file.h"
#include "core/single_rename.h"
#include "testing/mounted_volume.h"
#include "tests/core/test_support.h"

namespace {

using test::MountedVolume;
using test::RecordingDialog;
using test::VolumeKind;
using Names = std::vector<std::string>;
using Call = test::FaultyFileSystem::Call;

core::FileSystem& fs = core::SystemFileSystem();

class CardVolumeTest : public testing::TestWithParam<VolumeKind> {
protected:
    // One volume of each kind for the whole suite; every test works in a
    // fresh directory of it.
    static MountedVolume& VolumeOf(VolumeKind kind) {
        if (scratch == nullptr) scratch = std::make_unique<test::ScratchDir>();
        std::unique_ptr<MountedVolume>& volume = volumes[kind];
        if (volume == nullptr) volume = std::make_unique<MountedVolume>(kind, scratch->path());
        return *volume;
    }
    static void TearDownTestSuite() {
        volumes.clear();
        scratch.reset();
    }

    void SetUp() override {
        MountedVolume& volume = VolumeOf(GetParam());
        if (!volume.unavailable().empty()) GTEST_SKIP() << volume.unavailable();
        ASSERT_TRUE(volume.mounted()) << volume.problem();
        dir = volume.freshDirectory();
    }
    void useFreshDirectory() { dir = VolumeOf(GetParam()).freshDirectory(); }

    std::string at(const std::string& name) const { return dir + "/" + name; }
    // A file whose content is its name, so that a replaced file shows.
    void addFile(const std::string& name) const {
        FILE* file = std::fopen(at(name).c_str(), "w");
        ASSERT_NE(file, nullptr) << name;
        std::fputs(name.c_str(), file);
        std::fclose(file);
    }
    std::string content(const std::string& name) const {
        std::string text;
        if (FILE* file = std::fopen(at(name).c_str(), "r")) {
            for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
            std::fclose(file);
        }
        return text;
    }
    // Every entry, hidden ones too, sorted bytewise.
    Names allEntries() const {
        const core::Outcome<core::UniqueFd> open = fs.openDirectory(core::kCurrentDirectory, dir);
        const core::Outcome<std::vector<core::DirEntry>> found =
            open.ok() ? fs.listDirectory(open.value().get()) : open.result();
        EXPECT_TRUE(found.ok());
        Names names;
        if (found.ok())
            for (const auto& entry : found.value()) names.push_back(entry.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Renames one file of the test's directory, by path as a user would.
    core::Result rename(const std::string& from, const std::string& to) const {
        return core::Renamer(fs, core::kCurrentDirectory).rename(at(from), at(to)).result;
    }
    core::DirectoryListing listing() const {
        core::DirectoryListing read;
        EXPECT_TRUE(test::ReadInto(fs, dir, read).ok());
        return read;
    }

    static inline std::unique_ptr<test::ScratchDir> scratch;
    static inline std::map<VolumeKind, std::unique_ptr<MountedVolume>> volumes;
    std::string dir;
};

// Headers that a camera card may be unable to store, and whether each kind
// stores them: FAT through fusefat takes ASCII long names only. A header too
// long for any name is each file's own failure; a header of characters the
// card refuses is every file's, which the card shows by refusing a probe
// name that carries it.
struct NameCase {
    const char* what;
    std::string header;
    bool fatStores;
    bool exFatStores;
    bool eachFilesOwn = false;
};

const NameCase kHeaders[] = {
    {"colon", "a:b_", false, false},
    {"star and backslash", "*\\", false, false},
    {"umlaut", "M\xc3\xbcnchen_", false, true},
    {"too long with the header", std::string(252, 'h'), false, false, true},
};

// Every file keeps its name and content: a header the volume refuses for
// every file stops the batch after the first dialog, one too long for each
// name gives each file its dialog.
TEST_P(CardVolumeTest, AHeaderTheVolumeCannotStoreLeavesEveryFileIntact) {
    for (const NameCase& name : kHeaders) {
        SCOPED_TRACE(name.what);
        useFreshDirectory();
        addFile("a.jpg");
        addFile("b.jpg");
        core::DirectoryListing list = listing();
        RecordingDialog dialog;
        const core::RenameReport report = core::PrefixAll({fs, dialog}, list, name.header);
        const bool stores = GetParam() == VolumeKind::Fat ? name.fatStores : name.exFatStores;
        if (stores) {
            EXPECT_EQ(report.renamed, 2u);
            EXPECT_EQ(allEntries(), (Names{name.header + "a.jpg", name.header + "b.jpg"}));
            EXPECT_EQ(content(name.header + "a.jpg"), "a.jpg");
        } else {
            const Names told = name.eachFilesOwn ? Names{"a.jpg cannot be renamed", "b.jpg cannot be renamed"}
                                                 : Names{"a.jpg cannot be renamed"};
            EXPECT_EQ(dialog.texts, told);
            EXPECT_EQ(report.stopped(), !name.eachFilesOwn);
            EXPECT_EQ(allEntries(), (Names{"a.jpg", "b.jpg"}));
            EXPECT_EQ(content("a.jpg"), "a.jpg");
            EXPECT_EQ(content("b.jpg"), "b.jpg");
        }
    }
}

TEST_P(CardVolumeTest, ASingleRenameToANameTheVolumeCannotStoreKeepsTheFile) {
    addFile("a.jpg");
    core::DirectoryListing list = listing();
    core::SharedState state;
    core::BeginRename(state, list.Directory + "/a.jpg");
    state.NewName = "\xc3\xa9t\xc3\xa9.jpg";  // "été.jpg", typed as a bare name
    RecordingDialog dialog;
    const core::RenameReport report = core::ConfirmRename({fs, dialog}, state, list);
    if (GetParam() == VolumeKind::Fat) {
        EXPECT_EQ(report.failed, 1u);
        EXPECT_EQ(dialog.texts, Names{"Error renaming file!"});
        EXPECT_EQ(allEntries(), Names{"a.jpg"});
        EXPECT_EQ(content("a.jpg"), "a.jpg");
    } else {
        EXPECT_EQ(report.renamed, 1u);
        EXPECT_EQ(content("\xc3\xa9t\xc3\xa9.jpg"), "a.jpg");
    }
}

TEST_P(CardVolumeTest, ASingleCaseOnlyRenameShowsTheNewSpelling) {
    addFile("IMG.JPG");
    EXPECT_TRUE(rename("IMG.JPG", "img.JPG").ok());
    EXPECT_EQ(allEntries(), Names{"img.JPG"});
    EXPECT_EQ(content("img.JPG"), "IMG.JPG");
}

TEST_P(CardVolumeTest, AnotherFilesNameIsNeverTakenInAnySpelling) {
    addFile("a.jpg");
    addFile("b.jpg");
    EXPECT_EQ(rename("a.jpg", "b.jpg").error(), EEXIST);
    EXPECT_EQ(rename("a.jpg", "B.JPG").error(), EEXIST);
    EXPECT_TRUE(rename("a.jpg", "a.jpg").ok());
    EXPECT_EQ(allEntries(), (Names{"a.jpg", "b.jpg"}));
    EXPECT_EQ(content("a.jpg"), "a.jpg");
    EXPECT_EQ(content("b.jpg"), "b.jpg");
}

TEST_P(CardVolumeTest, AHeaderRunRenamesEveryFile) {
    addFile("IMG_0001.JPG");
    addFile("IMG_0002.JPG");
    core::DirectoryListing list = listing();
    RecordingDialog dialog;
    const core::RenameReport report = core::PrefixAll({fs, dialog}, list, "May01_");
    EXPECT_EQ(report.renamed, 2u);
    EXPECT_TRUE(dialog.texts.empty());
    EXPECT_EQ(allEntries(), (Names{"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"}));
    EXPECT_EQ(content("May01_IMG_0002.JPG"), "IMG_0002.JPG");
}

TEST_P(CardVolumeTest, ACaseOnlyAmendShowsTheNewSpellingOfEveryFile) {
    addFile("IMG_0001.JPG");
    addFile("IMG_0002.JPG");
    addFile("IMG_0003.JPG");
    core::DirectoryListing list = listing();
    RecordingDialog dialog;
    const core::RenameReport report = core::ReplaceFirstInAll({fs, dialog}, list, "IMG", "img");
    EXPECT_EQ(report.renamed, 3u);
    EXPECT_TRUE(dialog.texts.empty());
    EXPECT_EQ(allEntries(), (Names{"img_0001.JPG", "img_0002.JPG", "img_0003.JPG"}));
    EXPECT_EQ(content("img_0003.JPG"), "IMG_0003.JPG");
}

// The directory is read once for the whole batch, not once per file, to
// tell a change of letter case from a name taken by another file.
TEST_P(CardVolumeTest, ACaseOnlyAmendReadsTheDirectoryOnce) {
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG"}) addFile(name);
    test::FaultyFileSystem counting;
    core::DirectoryListing list;
    ASSERT_TRUE(test::ReadInto(counting, dir, list).ok());
    const int before = counting.calls(Call::ListDirectory);
    RecordingDialog dialog;
    EXPECT_EQ(core::ReplaceFirstInAll({counting, dialog}, list, "IMG", "img").renamed, 4u);
    EXPECT_EQ(counting.calls(Call::ListDirectory) - before, 2);  // the batch's look, and the list re-read
}

// Another program creates a file under the new name just before the n-th
// call of the engine that touches that name: what it created stays, and so
// does the renamed file.
TEST_P(CardVolumeTest, AFileThatAppearsUnderTheNewNameIsNeverReplaced) {
    test::FaultyFileSystem racing;
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE("newcomer before call " + std::to_string(n));
        const std::string from = "a" + std::to_string(n) + ".jpg";
        const std::string to = "b" + std::to_string(n) + ".jpg";
        addFile(from);
        bool newcomer = false;
        test::FaultyFileSystem::Fault fault;
        fault.match = to;
        fault.nth = n;
        fault.times = 1;
        // Not before the plain rename itself: a file made between the lookup
        // that found the name free and the rename is the window this way
        // leaves open.
        const int plainRenames = racing.calls(Call::RenamePlain);
        fault.before = [&] {
            if (racing.calls(Call::RenamePlain) == plainRenames) newcomer = test::AddNewcomer(at(to));
        };
        racing.inject(fault);
        const core::Result result = core::Renamer(racing, core::kCurrentDirectory).rename(at(from), at(to)).result;
        EXPECT_EQ(content(to), newcomer ? "newcomer" : from);
        if (newcomer) {
            EXPECT_EQ(content(from), from);
        }
        EXPECT_EQ(result.ok(), !newcomer);
    }
}

// A file appears under the new name between the two steps of a change of
// letter case, and so takes the old name's place as well: the file stays
// in the list under its temporary name, and the dialog says which.
TEST_P(CardVolumeTest, ACaseOnlyChangeThatCannotFinishNorGoBackIsNamed) {
    addFile("IMG_1.JPG");
    addFile("IMG_2.JPG");
    test::FaultyFileSystem racing;
    test::FaultyFileSystem::Fault fault;
    fault.match = "img_2.JPG";
    fault.times = 1;
    fault.before = [&] { EXPECT_TRUE(test::AddNewcomer(at("img_2.JPG"))); };
    racing.inject(fault);
    core::DirectoryListing list = listing();
    RecordingDialog dialog;
    const core::RenameReport report = core::ReplaceFirstInAll({racing, dialog}, list, "IMG", "img");
    EXPECT_EQ(report.renamed, 1u);
    EXPECT_EQ(dialog.texts, Names{"IMG_2.JPG cannot be renamed, it is now named IMG_2.R01"});
    EXPECT_EQ(list.Names, (Names{"img_1.JPG", "img_2.JPG", "IMG_2.R01"}));
    EXPECT_EQ(content("IMG_2.R01"), "IMG_2.JPG");
    EXPECT_EQ(content("img_2.JPG"), "newcomer");
}

// A write-protected card: a volume of 50 files, mounted read-only. The first
// failure tells that every file would fail.
TEST_P(CardVolumeTest, AHeaderRunOnAWriteProtectedCardGivesOneDialog) {
    test::ScratchDir scratch;
    MountedVolume card(GetParam(), scratch.path(), 40);
    if (!card.unavailable().empty()) GTEST_SKIP() << card.unavailable();  // no second loop device
    ASSERT_TRUE(card.mounted()) << card.problem();
    dir = card.path();
    for (int i = 10; i < 60; ++i) addFile("IMG_00" + std::to_string(i) + ".JPG");
    ASSERT_TRUE(card.remountReadOnly()) << card.problem();

    core::DirectoryListing list;
    ASSERT_TRUE(test::ReadInto(fs, card.path(), list).ok());
    RecordingDialog dialog;
    const core::RenameReport report = core::PrefixAll({fs, dialog}, list, "May01_");
    EXPECT_EQ(report.renamed, 0u);
    EXPECT_EQ(report.stoppedBy.error(), EROFS);
    EXPECT_EQ(dialog.texts, Names{"IMG_0010.JPG cannot be renamed"});
    ASSERT_EQ(list.Names.size(), 50u);
    EXPECT_EQ(list.Names.front(), "IMG_0010.JPG");
}

INSTANTIATE_TEST_SUITE_P(Cards, CardVolumeTest, testing::Values(VolumeKind::Fat, VolumeKind::ExFat),
                         [](const auto& info) { return std::string(test::NameOf(info.param)); });

}  // namespace
