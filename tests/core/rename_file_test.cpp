#include "core/rename_file.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "testing/mounted_volume.h"
#include "tests/core/test_support.h"

namespace {

using test::FaultyFileSystem;
using test::ScratchDir;
using Call = FaultyFileSystem::Call;
using Names = std::vector<std::string>;
using Fault = FaultyFileSystem::Fault;

// A fault of `call` on a path that ends in `match`, from its n-th call on,
// once.
Fault Once(Call call, std::string match, int nth = 1) {
    Fault fault;
    fault.call = call;
    fault.match = std::move(match);
    fault.nth = nth;
    fault.times = 1;
    return fault;
}

// The three ways a file system may offer a rename that never replaces: the
// kernel's no-replace flag, a hard link, or neither (FAT).
enum class Support { NoReplaceFlag, HardLinksOnly, Neither };

// A scratch directory, held open as a listing holds its directory.
class OpenScratch {
protected:
    OpenScratch() : open(core::SystemFileSystem().openDirectory(core::kCurrentDirectory, dir.path()).value()) {}
    // Renames one name of the open directory to another, with a Renamer of
    // its own.
    core::Result rename(const std::string& from, const std::string& to) {
        return core::Renamer(fs, open.get()).rename(from, to).result;
    }
    ScratchDir dir;
    core::UniqueFd open;
    FaultyFileSystem fs;
};

// The call that renames (or links) the file in each way.
Call RenamingCall(Support support) {
    switch (support) {
        case Support::NoReplaceFlag:
            return Call::RenameNoReplace;
        case Support::HardLinksOnly:
            return Call::Link;
        default:
            return Call::RenamePlain;
    }
}

class RenameFileTest : public OpenScratch, public testing::TestWithParam<Support> {
protected:
    void SetUp() override {
        if (GetParam() != Support::NoReplaceFlag) fs.fail(Call::RenameNoReplace, "", EINVAL);
        if (GetParam() == Support::Neither) fs.fail(Call::Link, "", EPERM);
    }
};

TEST_P(RenameFileTest, RenamesToAFreeName) {
    dir.addFile("a.jpg");
    EXPECT_TRUE(rename("a.jpg", "b.jpg").ok());
    EXPECT_EQ(dir.entries(), Names{"b.jpg"});
    EXPECT_EQ(dir.content("b.jpg"), "a.jpg");
}

TEST_P(RenameFileTest, NeverReplacesAnExistingFile) {
    dir.addFile("a.jpg");
    dir.addFile("b.jpg");
    EXPECT_EQ(rename("a.jpg", "b.jpg").error(), EEXIST);
    EXPECT_EQ(dir.content("a.jpg"), "a.jpg");
    EXPECT_EQ(dir.content("b.jpg"), "b.jpg");
}

TEST_P(RenameFileTest, OntoItsOwnNameSucceedsAndChangesNothing) {
    dir.addFile("a.jpg");
    EXPECT_TRUE(rename("a.jpg", "a.jpg").ok());
    // The same file, one side spelled as an absolute path.
    EXPECT_TRUE(rename(dir / "a.jpg", "a.jpg").ok());
    EXPECT_TRUE(rename(dir.path() + "//a.jpg", "./a.jpg").ok());
    EXPECT_EQ(dir.entries(), Names{"a.jpg"});
}

TEST_P(RenameFileTest, MissingSourceFails) {
    EXPECT_EQ(rename("gone.jpg", "b.jpg").error(), ENOENT);
    EXPECT_EQ(rename("gone.jpg", "gone.jpg").error(), ENOENT);
}

TEST_P(RenameFileTest, CaseOnlyChangeOnACaseSensitiveFileSystem) {
    dir.addFile("IMG.JPG");
    EXPECT_TRUE(rename("IMG.JPG", "img.JPG").ok());
    EXPECT_EQ(dir.entries(), Names{"img.JPG"});

    // Both spellings are real files here: nothing is overwritten.
    dir.addFile("IMG.JPG");
    EXPECT_EQ(rename("IMG.JPG", "img.JPG").error(), EEXIST);
    EXPECT_EQ(dir.entries(), (Names{"IMG.JPG", "img.JPG"}));
}

TEST_P(RenameFileTest, MovesIntoAnExistingSubdirectoryOnly) {
    dir.addFile("a.jpg");
    dir.addDir("sub");
    EXPECT_TRUE(rename("a.jpg", "sub/a.jpg").ok());
    EXPECT_EQ(dir.entries("sub"), Names{"a.jpg"});
    EXPECT_EQ(rename("sub/a.jpg", "missing/a.jpg").error(), ENOENT);
    EXPECT_EQ(dir.entries("sub"), Names{"a.jpg"});
}

// Another program creates a file under the new name just before the n-th
// call that touches that name: whatever it managed to create stays, and so
// does the renamed file, under one name or the other. The one exception is
// the plain rename itself, where there is neither the flag nor hard links:
// a file made between the lookup that found the name free and the rename is
// the window that way leaves open, and no test can close it.
TEST_P(RenameFileTest, AFileThatAppearsUnderTheNewNameIsNeverReplaced) {
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("newcomer before call " + std::to_string(n));
        const std::string from = "a" + std::to_string(n) + ".jpg";
        const std::string to = "b" + std::to_string(n) + ".jpg";
        dir.addFile(from);
        bool newcomer = false;
        Fault fault = Once(Call::Any, to, n);
        const int plainRenames = fs.calls(Call::RenamePlain);
        fault.before = [&] {
            if (fs.calls(Call::RenamePlain) == plainRenames) newcomer = test::AddNewcomer(dir / to);
        };
        fs.inject(fault);
        const core::Result result = rename(from, to);
        if (newcomer) {
            EXPECT_EQ(result.error(), EEXIST);
            EXPECT_EQ(dir.content(to), "newcomer");
            EXPECT_EQ(dir.content(from), from);
        } else {
            EXPECT_TRUE(result.ok());
            EXPECT_EQ(dir.content(to), from);
            EXPECT_EQ(dir.content(from), "");  // gone
        }
    }
}

// A signal interrupts the call that renames (or links), before or after it
// took effect: neither makes the rename fail, nor is it done twice.
TEST_P(RenameFileTest, AnInterruptedRenameIsLookedAtAndNeverRepeatedBlindly) {
    const Call step = RenamingCall(GetParam());
    for (const bool afterRealCall : {true, false}) {
        SCOPED_TRACE(afterRealCall ? "interrupted after the work was done" : "interrupted before");
        const std::string from = afterRealCall ? "a1.jpg" : "a2.jpg";
        const std::string to = afterRealCall ? "b1.jpg" : "b2.jpg";
        dir.addFile(from);
        Fault fault = Once(step, to);
        fault.error = EINTR;
        fault.afterRealCall = afterRealCall;
        fs.inject(fault);
        EXPECT_TRUE(rename(from, to).ok());
        EXPECT_EQ(dir.content(to), from);
    }
    EXPECT_EQ(dir.entries(), (Names{"b1.jpg", "b2.jpg"}));
}

// A call that answers an error after it did its work (a card pulled out,
// a FUSE daemon) is looked at: the file is under its new name, and that is
// a success. One that failed before doing anything is told as it failed.
TEST_P(RenameFileTest, AFailedCallIsLookedAtBeforeItIsTold) {
    const Call step = RenamingCall(GetParam());
    for (const int error : {EIO, ECONNABORTED}) {
        for (const bool afterRealCall : {true, false}) {
            SCOPED_TRACE(std::to_string(error) + (afterRealCall ? " after the work was done" : " before"));
            const std::string from = "a" + std::to_string(error) + (afterRealCall ? "x" : "y") + ".jpg";
            const std::string to = "b" + std::to_string(error) + (afterRealCall ? "x" : "y") + ".jpg";
            dir.addFile(from);
            Fault fault = Once(step, to);
            fault.error = error;
            fault.afterRealCall = afterRealCall;
            fs.inject(fault);
            const core::Result result = rename(from, to);
            EXPECT_EQ(result.error(), afterRealCall ? 0 : error);
            EXPECT_EQ(dir.content(afterRealCall ? to : from), from);
            EXPECT_EQ(dir.content(afterRealCall ? from : to), "");
        }
    }
}

TEST_P(RenameFileTest, ACallInterruptedOnEveryTryIsAFailure) {
    dir.addFile("a.jpg");
    fs.inject({.call = RenamingCall(GetParam()), .match = "b.jpg", .error = EINTR});
    EXPECT_EQ(rename("a.jpg", "b.jpg").error(), EINTR);
    EXPECT_EQ(dir.entries(), Names{"a.jpg"});
}

// A link that points nowhere is a file of the list: it is renamed as the
// link it is, never followed.
TEST_P(RenameFileTest, ADanglingLinkIsRenamedAsALink) {
    ASSERT_EQ(::symlink("nowhere.jpg", (dir / "link.jpg").c_str()), 0);
    EXPECT_TRUE(rename("link.jpg", "moved.jpg").ok());
    EXPECT_EQ(dir.entries(), Names{"moved.jpg"});
    char target[64] = {};
    EXPECT_EQ(::readlink((dir / "moved.jpg").c_str(), target, sizeof target - 1), 11);
    EXPECT_STREQ(target, "nowhere.jpg");
}

// Which way the file system supports is learned at the first rename and
// kept for the rest of the operation.
TEST_P(RenameFileTest, ARenamerLearnsTheWayOnce) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) dir.addFile(name);
    core::Renamer renamer(fs, open.get());
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        EXPECT_TRUE(renamer.rename(name, std::string("x") + name).result.ok());
    EXPECT_EQ(fs.calls(Call::RenameNoReplace), GetParam() == Support::NoReplaceFlag ? 3 : 1);
    EXPECT_EQ(fs.calls(Call::Link), GetParam() == Support::NoReplaceFlag ? 0 : GetParam() == Support::Neither ? 1 : 3);
    EXPECT_EQ(dir.entries(), (Names{"xa.jpg", "xb.jpg", "xc.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(AllFileSystems, RenameFileTest,
                         testing::Values(Support::NoReplaceFlag, Support::HardLinksOnly, Support::Neither),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Support::NoReplaceFlag:
                                     return "NoReplaceFlag";
                                 case Support::HardLinksOnly:
                                     return "HardLinksOnly";
                                 default:
                                     return "Neither";
                             }
                         });

class RenameFileFallback : public OpenScratch, public testing::Test {};

// On an SMB share the no-replace flag is the client's own check, and the
// server is sent a rename that replaces: every rename is a hard link made by
// the server, and the removal of the old name. A server whose volume has no
// hard links leaves the free names.
TEST_F(RenameFileFallback, OnAnSmbShareEveryRenameIsALinkWhereTheServerLinks) {
    for (const bool serverLinks : {true, false}) {
        ScratchDir share;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) share.addFile(name);
        const core::UniqueFd folder =
            core::SystemFileSystem().openDirectory(core::kCurrentDirectory, share.path()).value();
        FaultyFileSystem smb;
        smb.volumeTypeIs = SMB2_SUPER_MAGIC;
        if (!serverLinks) smb.fail(Call::Link, "", EPERM);
        core::Renamer renamer(smb, folder.get());
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            EXPECT_TRUE(renamer.rename(name, std::string("x") + name).result.ok()) << name;
        EXPECT_EQ(share.entries(), (Names{"xa.jpg", "xb.jpg", "xc.jpg"}));
        EXPECT_EQ(share.content("xa.jpg"), "a.jpg");
        EXPECT_EQ(smb.calls(Call::RenameNoReplace), 0);
        EXPECT_EQ(smb.calls(Call::Link), serverLinks ? 3 : 1);
        EXPECT_EQ(smb.calls(Call::RenamePlain), serverLinks ? 0 : 3);
        EXPECT_EQ(smb.calls(Call::VolumeType), 1);
    }
}

TEST_F(RenameFileFallback, AFailedUnlinkAfterTheLinkKeepsOnlyTheOldName) {
    dir.addFile("a.jpg");
    fs.fail(Call::RenameNoReplace, "", EINVAL);
    fs.fail(Call::Unlink, "a.jpg", EBUSY);
    EXPECT_EQ(rename("a.jpg", "b.jpg").error(), EBUSY);
    EXPECT_EQ(dir.entries(), Names{"a.jpg"});
}

// A share that stops answering after the link: neither the old name nor the
// new one can be removed, and the dialog says the file has both.
TEST_F(RenameFileFallback, AFileLeftUnderBothNamesIsToldSo) {
    dir.addFile("a.jpg");
    fs.fail(Call::RenameNoReplace, "", EINVAL);
    fs.fail(Call::Unlink, "", EIO);
    core::Renamer renamer(fs, open.get());
    const core::RenameAnswer answer = renamer.rename("a.jpg", "b.jpg");
    EXPECT_EQ(answer.result.error(), EIO);
    EXPECT_EQ(dir.entries(), (Names{"a.jpg", "b.jpg"}));
    EXPECT_EQ(core::CannotBeRenamed("a.jpg", answer), "a.jpg cannot be renamed, it is now also named b.jpg");
    EXPECT_EQ(core::ErrorRenamingFile(answer), "Error renaming file! It is now also named b.jpg");
}

TEST_F(RenameFileFallback, ANameTheFileSystemCannotStoreFailsInEveryStep) {
    dir.addFile("a.jpg");
    // like FAT refusing "a:b.jpg"
    fs.fail(Call::RenameNoReplace, "", EINVAL);
    fs.fail(Call::Link, "", EPERM);
    fs.fail(Call::RenamePlain, "", EINVAL);
    EXPECT_EQ(rename("a.jpg", "a:b.jpg").error(), EINVAL);
    EXPECT_EQ(dir.entries(), Names{"a.jpg"});
}

// The unlink that follows a link, interrupted after it removed the old name.
TEST_F(RenameFileFallback, AnInterruptedUnlinkAfterTheLinkIsASuccess) {
    fs.fail(Call::RenameNoReplace, "", EINVAL);
    dir.addFile("a.jpg");
    Fault fault = Once(Call::Unlink, "a.jpg");
    fault.error = EINTR;
    fault.afterRealCall = true;
    fs.inject(fault);
    EXPECT_TRUE(rename("a.jpg", "b.jpg").ok());
    EXPECT_EQ(dir.entries(), Names{"b.jpg"});
}

// A lookup that fails with EIO does not tell that the new name is free: the
// rename is refused, and the new name is left as it was, whether a file
// stands there or not.
TEST_F(RenameFileFallback, AnExistenceCheckThatFailsRefusesTheRename) {
    fs.fail(Call::RenameNoReplace, "", EINVAL);
    fs.fail(Call::Link, "", EPERM);
    fs.fail(Call::Identify, "b.jpg", EIO);
    fs.fail(Call::Identify, "c.jpg", EIO);
    dir.addFile("a.jpg");
    dir.addFile("c.jpg");
    EXPECT_EQ(rename("a.jpg", "b.jpg").error(), EIO);
    EXPECT_FALSE(rename("a.jpg", "c.jpg").ok());
    EXPECT_EQ(dir.entries(), (Names{"a.jpg", "c.jpg"}));
    EXPECT_EQ(dir.content("a.jpg"), "a.jpg");
    EXPECT_EQ(dir.content("c.jpg"), "c.jpg");
}

// A case-insensitive file system, as far as IMG.JPG and img.JPG go: the
// first rename to img.JPG finds the name taken by the file itself.
class CaseOnlyChange : public OpenScratch, public testing::Test {
protected:
    void SetUp() override {
        dir.addFile("IMG.JPG");
        Fault taken = Once(Call::RenameNoReplace, "img.JPG");
        taken.error = EEXIST;
        fs.inject(taken);
    }
    // Before the second step (temporary name to img.JPG) runs `before`, then
    // fails with `error` (0: the step's own result).
    void atSecondStep(std::function<void()> before, int error = 0) {
        Fault fault = Once(Call::RenameNoReplace, "img.JPG", 2);
        fault.before = std::move(before);
        fault.error = error;
        fs.inject(fault);
    }
    core::Renamer renamer{fs, open.get()};
};

TEST_F(CaseOnlyChange, GoesThroughAVisibleTemporaryName) {
    std::string temporary;
    atSecondStep([&] { temporary = dir.entries().front(); });
    EXPECT_TRUE(renamer.rename("IMG.JPG", "img.JPG").result.ok());
    EXPECT_EQ(temporary, "IMG.R01");
    EXPECT_EQ(dir.entries(), Names{"img.JPG"});
}

// Another file takes the first temporary name after the directory was read:
// the next one is tried, and that file is left alone.
TEST_F(CaseOnlyChange, ATemporaryNameAlreadyTakenIsPassedOver) {
    Fault appears = Once(Call::Any, "IMG.R01");
    appears.before = [&] { dir.addFile("IMG.R01"); };
    fs.inject(appears);
    Names atSecondStep;
    this->atSecondStep([&] { atSecondStep = dir.entries(); });
    EXPECT_TRUE(renamer.rename("IMG.JPG", "img.JPG").result.ok());
    EXPECT_EQ(atSecondStep, (Names{"IMG.R01", "IMG.R02"}));
    EXPECT_EQ(dir.entries(), (Names{"IMG.R01", "img.JPG"}));
    EXPECT_EQ(dir.content("IMG.R01"), "IMG.R01");
}

// The temporary name takes no more directory entries on a card than the old
// name: a short 8.3 name stays one (its extension becomes "R01"), a long
// name keeps as much of itself as lets "-rename-1" fit in the long-name
// entries it fills (13 characters each on FAT, 15 on exFAT) and in the
// kernel's limit, cut at a character's boundary, never inside one.
class TemporaryNames : public OpenScratch, public testing::Test {};

TEST_F(TemporaryNames, TakeNoMoreDirectoryEntriesThanTheOldName) {
    std::string accents;
    for (int i = 0; i < 124; ++i) accents += "\xc3\xa9";  // "é", two bytes, one character
    struct Case {
        std::string oldName, newName, temporary;
    };
    const Case cases[] = {
        {"IMG_0001.JPG", "img_0001.JPG", "IMG_0001.R01"},
        {"DSC1", "dsc1", "DSC1.R01"},
        {"img_0001.JPG", "IMG_0001.JPG", "img_-rename-1"},  // 12 characters: one entry of 13
        {"Holiday_IMG_0001.JPG", "holiday_IMG_0001.JPG", "Holiday_IMG_0001.-rename-1"},  // 20: two of 13
        {std::string(246, 'a') + "IMG.JPG", std::string(246, 'a') + "img.JPG", std::string(246, 'a') + "-rename-1"},
        // 128 characters in 252 bytes, each "é" at an odd offset: ten entries of 13
        {"x" + accents + "IMG", "x" + accents + "img", "x" + accents.substr(0, 240) + "-rename-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldName);
        dir.addFile(c.oldName);
        Fault taken = Once(Call::RenameNoReplace, c.newName);
        taken.error = EEXIST;
        fs.inject(taken);
        Names atSecondStep;
        Fault second = Once(Call::RenameNoReplace, c.newName, 2);
        second.before = [&] { atSecondStep = dir.entries(); };
        fs.inject(second);

        EXPECT_TRUE(rename(c.oldName, c.newName).ok());
        EXPECT_EQ(dir.content(c.newName), c.oldName);
        EXPECT_EQ(atSecondStep, Names{c.temporary});
        ASSERT_EQ(::unlink((dir / c.newName).c_str()), 0);
    }
}

TEST_F(CaseOnlyChange, AFailedSecondStepLeavesTheFileUnderItsOldName) {
    atSecondStep(nullptr, EIO);
    const core::RenameAnswer answer = renamer.rename("IMG.JPG", "img.JPG");
    EXPECT_EQ(answer.result.error(), EIO);
    EXPECT_EQ(dir.entries(), Names{"IMG.JPG"});
    EXPECT_EQ(dir.content("IMG.JPG"), "IMG.JPG");
    EXPECT_EQ(core::CannotBeRenamed("IMG.JPG", answer), "IMG.JPG cannot be renamed");
}

// Newcomers under the new name, and under the old one, between the steps.
TEST_F(CaseOnlyChange, AFileThatCannotGetItsNameBackIsNamedInTheDialog) {
    atSecondStep([&] { test::AddNewcomer(dir / "img.JPG") && test::AddNewcomer(dir / "IMG.JPG"); });
    const core::RenameAnswer answer = renamer.rename("IMG.JPG", "img.JPG");
    EXPECT_EQ(answer.result.error(), EEXIST);
    EXPECT_EQ(dir.entries(), (Names{"IMG.JPG", "IMG.R01", "img.JPG"}));
    EXPECT_EQ(dir.content("IMG.R01"), "IMG.JPG");
    EXPECT_EQ(core::CannotBeRenamed("IMG.JPG", answer), "IMG.JPG cannot be renamed, it is now named IMG.R01");
    EXPECT_EQ(core::ErrorRenamingFile(answer), "Error renaming file! It is now named IMG.R01");
}

TEST_F(CaseOnlyChange, ANewcomerUnderTheNewNameOnlyLeavesTheFileWhereItWas) {
    atSecondStep([&] { test::AddNewcomer(dir / "img.JPG"); });
    const core::RenameAnswer answer = renamer.rename("IMG.JPG", "img.JPG");
    EXPECT_EQ(answer.result.error(), EEXIST);
    EXPECT_EQ(dir.entries(), (Names{"IMG.JPG", "img.JPG"}));
    EXPECT_EQ(dir.content("IMG.JPG"), "IMG.JPG");
    EXPECT_EQ(dir.content("img.JPG"), "newcomer");
    EXPECT_EQ(core::CannotBeRenamed("IMG.JPG", answer), "IMG.JPG cannot be renamed");
}

// A new name in another letter case that the volume refuses as taken while
// a lookup finds it free: vfat gives "été.JPG" the short 8.3 alias that
// "Été.JPG" has, and folds the letters of such aliases. The file goes
// through a temporary name; where the new name stays refused (the alias of
// another file), the file keeps its old name.
class AliasTaken : public OpenScratch, public testing::Test {};

TEST_F(AliasTaken, TheFileGoesThroughATemporaryNameOrKeepsItsOwn) {
    const std::string capital = "\u00C9t\u00E9.JPG";  // Été.JPG
    const std::string small = "\u00E9t\u00E9.JPG";    // été.JPG
    struct Case {
        int refusals;
        int error;
        Names after;
    };
    for (const Case& c : {Case{1, 0, {small}}, Case{FaultyFileSystem::kForever, EEXIST, {capital}}}) {
        SCOPED_TRACE(c.refusals);
        dir.addFile(capital);
        fs.inject({.call = Call::RenameNoReplace, .match = small, .times = c.refusals, .error = EEXIST});
        EXPECT_EQ(core::Renamer(fs, open.get()).rename(capital, small).result.error(), c.error);
        EXPECT_EQ(dir.entries(), c.after);
        EXPECT_EQ(dir.content(c.after.front()), capital);
        ASSERT_EQ(::unlink((dir / c.after.front()).c_str()), 0);
    }
}

namespace lies {

// A driver that does not do what it answers. Where the volume has the
// no-replace flag (`flag`), or neither the flag nor hard links (FAT through
// FUSE), the rename of a.jpg to b.jpg is answered with `error` (0: "done"
// without the work) after `before` ran.
struct Lie {
    const char* what;
    bool flag;
    int error;
    std::function<void(const ScratchDir&)> before;
    int told;  // the failure the Renamer tells
    bool lost;
    Names left;
};

void Unlink(const ScratchDir& dir) { ::unlink((dir / "a.jpg").c_str()); }

class LyingDriver : public OpenScratch, public testing::Test {};

TEST_F(LyingDriver, ARenameIsASuccessOnlyWhereTheFileIsUnderItsNewNameAlone) {
    const Lie lies[] = {
        {"done, not moved", false, 0, nullptr, EIO, false, {"a.jpg"}},
        {"done, under both names", false, 0,
         [](const ScratchDir& dir) { ::link((dir / "a.jpg").c_str(), (dir / "b.jpg").c_str()); }, EIO, false,
         Names{"a.jpg", "b.jpg"}},
        {"done, under neither name", false, 0, Unlink, EIO, true, {}},
        {"refused after the old entry went", false, EPERM, Unlink, EPERM, true, {}},
        {"refused after the old entry went, with the flag", true, EPERM, Unlink, EPERM, true, {}},
        {"refused, whatever the error", true, ENAMETOOLONG, Unlink, ENAMETOOLONG, true, {}},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.what);
        ScratchDir each;
        FaultyFileSystem driver;
        const core::UniqueFd at = core::SystemFileSystem().openDirectory(core::kCurrentDirectory, each.path()).value();
        each.addFile("a.jpg");
        if (!lie.flag) {
            driver.fail(Call::RenameNoReplace, "", EINVAL);
            driver.fail(Call::Link, "", EPERM);
        }
        driver.inject({.call = lie.flag ? Call::RenameNoReplace : Call::RenamePlain,
                       .match = "/b.jpg",
                       .error = lie.error,
                       .pretendDone = lie.error == 0,
                       .before = [&] {
                           if (lie.before) lie.before(each);
                       }});
        core::Renamer renamer(driver, at.get());
        const core::RenameAnswer answer = renamer.rename("a.jpg", "b.jpg");
        EXPECT_EQ(answer.result.error(), lie.told);
        EXPECT_EQ(answer.lost, lie.lost);
        EXPECT_EQ(core::CannotBeRenamed("a.jpg", answer),
                  lie.lost ? "a.jpg is no longer found under its old or new name" : "a.jpg cannot be renamed");
        EXPECT_EQ(core::ErrorRenamingFile(answer), lie.lost ? "Error renaming file! It is no longer found under "
                                                              "its old or new name"
                                                            : "Error renaming file!");
        EXPECT_EQ(each.entries(), lie.left);
    }
}

// A file deleted by another program before its rename is not one the
// volume lost.
TEST_F(LyingDriver, AFileGoneBeforeItsRenameIsNoLoss) {
    fs.fail(Call::RenameNoReplace, "", EINVAL);
    fs.fail(Call::Link, "", EPERM);
    core::Renamer renamer(fs, open.get());
    const core::RenameAnswer answer = renamer.rename("gone.jpg", "b.jpg");
    EXPECT_EQ(answer.result.error(), ENOENT);
    EXPECT_FALSE(answer.lost);
}

// A change of letter case whose move to the temporary name fails is told
// with that failure: the file keeps its old name, and no dialog says it is
// under the temporary one. The first rename of each Renamer learns the way;
// the second goes through the temporary name.
TEST_F(LyingDriver, ACaseOnlyChangeWhoseFirstStepFailsKeepsTheOldName) {
    for (const bool flag : {true, false}) {
        SCOPED_TRACE(flag ? "no-replace flag" : "neither flag nor links");
        ScratchDir each;
        FaultyFileSystem driver;
        const core::UniqueFd at = core::SystemFileSystem().openDirectory(core::kCurrentDirectory, each.path()).value();
        each.addFile("IMG1.JPG");
        each.addFile("IMG2.JPG");
        if (!flag) {
            driver.fail(Call::RenameNoReplace, "", EINVAL);
            driver.fail(Call::Link, "", EPERM);
        } else {
            driver.fail(Call::RenameNoReplace, "/img2.JPG", EEXIST);  // as on a case-insensitive volume
        }
        driver.fail(flag ? Call::RenameNoReplace : Call::RenamePlain, "/IMG2.R01", EACCES);
        core::Renamer renamer(driver, at.get());
        EXPECT_TRUE(renamer.rename("IMG1.JPG", "img1.JPG").result.ok());
        const core::RenameAnswer answer = renamer.rename("IMG2.JPG", "img2.JPG");
        EXPECT_EQ(answer.result.error(), EACCES);
        EXPECT_EQ(core::CannotBeRenamed("IMG2.JPG", answer), "IMG2.JPG cannot be renamed");
        EXPECT_EQ(each.entries(), (Names{"IMG2.JPG", "img1.JPG"}));
        EXPECT_EQ(each.content("IMG2.JPG"), "IMG2.JPG");
    }
}

}  // namespace lies

// The kernel's FAT writes a renamed file's new entry with the file's clusters
// only when it writes the file itself: its volume is flushed as the renames
// go, and at the end before the directory, whose own flush would write the
// entries without their files. Other volumes are never flushed whole.
class VolumeFlush : public OpenScratch, public testing::Test {
protected:
    // The flushes in their order: "volume" or "directory".
    std::vector<std::string> flushes() {
        const auto note = [this](const char* what) { return [this, what] { order->push_back(what); }; };
        fs.inject({.call = Call::FlushVolume, .match = "", .before = note("volume")});
        fs.inject({.call = Call::Flush, .match = "", .before = note("directory")});
        for (const char* name : {"a.jpg", "b.jpg"}) dir.addFile(name);
        core::Renamer renamer(fs, open.get());
        EXPECT_TRUE(renamer.rename("a.jpg", "H_a.jpg").result.ok());
        EXPECT_TRUE(renamer.rename("b.jpg", "H_b.jpg").result.ok());
        flushed = renamer.flush();
        EXPECT_EQ(dir.entries(), (Names{"H_a.jpg", "H_b.jpg"}));
        return *order;
    }
    std::shared_ptr<std::vector<std::string>> order = std::make_shared<std::vector<std::string>>();
    core::Result flushed;
};

TEST_F(VolumeFlush, OnTheKernelsFatTheVolumeGoesFirstAndAsTheRenamesGo) {
    fs.volumeTypeIs = MSDOS_SUPER_MAGIC;
    const std::vector<std::string> order = flushes();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order.front(), "volume");  // the first rename, at once
    EXPECT_EQ((Names{order.end() - 2, order.end()}), (Names{"volume", "directory"}));
    EXPECT_TRUE(flushed.ok());
}

TEST_F(VolumeFlush, OtherVolumesFlushTheirDirectoryAlone) { EXPECT_EQ(flushes(), Names{"directory"}); }

// A flush of the volume follows each rename where flushes are quick, and
// groups of renames where they take long (a slow card), so that the flushes
// never take many times as long as the renames.
TEST_F(VolumeFlush, FollowsEachRenameWhereQuickAndGroupsWhereSlow) {
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow" : "quick");
        FaultyFileSystem card;
        card.volumeTypeIs = MSDOS_SUPER_MAGIC;
        card.inject({.call = Call::FlushVolume, .match = "", .pretendDone = true, .before = [slow] {
                         if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     }});
        core::Renamer renamer(card, open.get());
        constexpr int kRenames = 10;
        for (int i = 0; i < kRenames; ++i) {
            const std::string name = std::string(slow ? "s" : "q") + std::to_string(i) + ".jpg";
            dir.addFile(name);
            ASSERT_TRUE(renamer.rename(name, "H_" + name).result.ok());
        }
        EXPECT_TRUE(renamer.flush().ok());
        if (slow) {
            EXPECT_GE(card.calls(Call::FlushVolume), 2);  // the first rename's and the end's
            EXPECT_LE(card.calls(Call::FlushVolume), kRenames / 2);
        } else {
            EXPECT_EQ(card.calls(Call::FlushVolume), kRenames + 1);
        }
    }
}

TEST_F(VolumeFlush, AFailedFlushOfTheVolumeAtTheEndIsTheFlushsFailure) {
    fs.volumeTypeIs = MSDOS_SUPER_MAGIC;
    fs.inject({.call = Call::FlushVolume, .match = "", .nth = 2, .error = EIO});
    (void)flushes();
    EXPECT_EQ(flushed.error(), EIO);
}

}  // namespace
