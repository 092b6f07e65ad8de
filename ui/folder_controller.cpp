#include "ui/folder_controller.h"

#include <utility>

namespace ui {
namespace {

// How long the start waits for the start directory's read before the
// window shows.
constexpr std::chrono::milliseconds kStartRead{300};

}  // namespace

FolderController::FolderController(Setup setup)
    : folder_(std::move(setup.volumes), setup.startDirectory),
      runner_(setup.fs, std::move(setup.showMessage)),
      previews_(std::move(setup.loadPreview)),
      discoverVolumes_(std::move(setup.rediscoverVolumes)) {}

FolderController::~FolderController() = default;

ReadJob* FolderController::startRead(const std::string& directory, const core::DirectoryListing& own) {
    read_ = new ReadJob(runner_, directory, own, this);
    connect(read_, &ReadJob::stillReading, this, &FolderController::stillReading);
    emit jobStarted();
    return read_;
}

void FolderController::readEnded() { std::exchange(read_, nullptr)->deleteLater(); }

// The start directory, never read, has nothing to read afresh: a start
// directory that cannot be read is shown empty, and the first directory
// change tells of it.
void FolderController::readStartDirectory() {
    ReadJob* job = startRead(folder_.directory(), core::DirectoryListing{folder_.directory(), {}, nullptr});
    connect(job, &ReadJob::finished, this, [this](FolderRead& read) {
        readEnded();
        core::Ignore(folder_.apply(std::move(read)), "the first directory change tells of a start directory unread");
        emit startDirectoryRead();
    });
    job->waitFor(kStartRead);
}

// A preview asked for on the folder being left is not wanted any more.
void FolderController::open(const std::string& directory, Opening opening) {
    previews_.cancel();
    ReadJob* job = startRead(directory, core::DirectoryListing{folder_.directory(), {}, folder_.listing().Handle});
    connect(job, &ReadJob::finished, this, [this, directory, opening](FolderRead& read) {
        readEnded();
        const core::Result opened = folder_.apply(std::move(read));
        emit this->opened(directory, opened, opening);
    });
}

RenameJob* FolderController::startRename(Renaming renaming) {
    rename_ = new RenameJob(runner_, folder_.listing(), std::move(renaming), this);
    connect(rename_, &Job::progress, this, &FolderController::progress);
    emit jobStarted();
    return rename_;
}

core::RenameReport FolderController::renamed(FolderRenamed& names) {
    std::exchange(rename_, nullptr)->deleteLater();
    const core::RenameReport report = names.report;
    folder_.apply(std::move(names));
    return report;
}

// Each rename's end is told once the folder holds the names re-read.
void FolderController::addHeader(const std::string& header) {
    connect(startRename(AddHeader{header}), &RenameJob::finished, this,
            [this](FolderRenamed& names) { emit headerAdded(renamed(names)); });
}

void FolderController::replaceWord(const std::string& word, const std::string& replacement) {
    connect(startRename(ReplaceWord{word, replacement}), &RenameJob::finished, this,
            [this](FolderRenamed& names) { emit wordReplaced(renamed(names)); });
}

void FolderController::renameFile(const std::string& file, const std::string& newName) {
    connect(startRename(RenameFile{file, newName}), &RenameJob::finished, this,
            [this](FolderRenamed& names) { emit fileRenamed(renamed(names)); });
}

// A read changes nothing until its end: dropped, it leaves the folder as it
// was, however long the volume takes to answer.
void FolderController::stop() {
    if (rename_) return rename_->stop();
    if (!read_) return;
    read_->drop();
    readEnded();
    emit readStopped();
}

// The drive chooser shows the volumes it knows at once, and those found
// afresh once they are in.
void FolderController::rediscoverVolumes() {
    if (!discoverVolumes_ || rediscovery_) return;
    rediscovery_ = new VolumesJob(runner_, discoverVolumes_, this);
    connect(rediscovery_, &VolumesJob::finished, this, [this](const std::vector<Volume>& volumes) {
        std::exchange(rediscovery_, nullptr)->deleteLater();
        folder_.replaceVolumes(volumes);
        emit volumesFound();
    });
}

}  // namespace ui
