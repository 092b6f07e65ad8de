#pragma once
// SIGTERM and SIGINT (a window manager's End Process, Ctrl+C in a terminal)
// become a Qt signal on the window's thread, so that the program ends as it
// does when the user closes it: a running batch stops after the file in
// hand first. One object at a time; the signals' default actions come back
// when it goes.

#include <QObject>

#include "core/file_system.h"

class QSocketNotifier;

namespace ui {

class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent);
    ~StopSignals() override;

signals:
    void received();

private:
    void drain();

    core::UniqueFd readEnd_;
    core::UniqueFd writeEnd_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ui
