/*
 * Carries a stop signal into the event loop through a pipe: the handler writes a byte, the
 * notifier wakes the loop, and drain() empties the pipe and emits received().
 */
#include "ui/platform/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <stdexcept>

namespace ui {
namespace {

constexpr std::array kStopSignals{SIGTERM, SIGINT};

// The handler may only make async-signal-safe calls: it writes one byte.
volatile std::sig_atomic_t g_writeEnd = -1;

void OnStopSignal(int) {
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const char byte = 1;
    if (g_writeEnd >= 0) [[maybe_unused]]
        const auto written = ::write(g_writeEnd, &byte, 1);  // a full pipe has told already
    errno = savedErrno;
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    std::array<int, 2> ends{};
    // Neither end blocks: a full pipe cannot hang the handler, and the loop in drain() ends once
    // the pipe is empty.
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe for the stop signals");
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
    g_writeEnd = writeEnd_.get();
    notifier_ = new QSocketNotifier(readEnd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::drain);
    // Handlers go in last, when the pipe and g_writeEnd are ready; the destructor takes them out
    // first, before the ends close.
    for (const int signal : kStopSignals) Handle(signal, OnStopSignal);
}

StopSignals::~StopSignals() {
    for (const int signal : kStopSignals) Handle(signal, SIG_DFL);
    g_writeEnd = -1;
}

void StopSignals::drain() {
    std::array<char, 64> bytes{};
    while (::read(readEnd_.get(), bytes.data(), bytes.size()) > 0) {
    }
    // Signals that piled up in the pipe are told once.
    emit received();
}

}  // namespace ui
