/*
 * Runs one command inside a user-mode Linux kernel whose root is the host's file system, and
 * passes on its output and exit status. RunInKernel writes the command as a shell script into a
 * fresh work directory, starts the kernel in a process group of its own and waits for it up to a
 * limit. The script leaves output and status in files there, read once the kernel is gone and
 * before the directory is removed. A variable exported by the script is what InsideKernel looks
 * for.
 */
#include "testing/uml/kernel_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "testing/scratch.h"
#include "testing/shell.h"

extern char** environ;

namespace test::uml {
namespace {

constexpr const char* kInside = "UML_INSIDE";
constexpr std::size_t kConsoleLines = 40;

// The kernel's path, found as the shell finds it; empty when missing.
std::string KernelProgram() {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');) {
        const std::string candidate = directory + "/linux.uml";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// A file that cannot be opened reads as empty, which RunInKernel takes for a status that was never
// written.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds at most `count` lines at a time, dropping the oldest as each further one comes in.
std::string LastLines(const std::string& text, std::size_t count) {
    std::deque<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (lines.size() > count) lines.pop_front();
    }
    std::string last;
    for (const std::string& line : lines) last += "  " + line + "\n";
    return last;
}

// The environment can hold names the shell does not accept, such as BASH_FUNC_f%%; an `export` of
// one fails and can end the script before the command runs.
bool IsVariableName(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// The script the kernel's first process runs: this process's environment and
// working directory, the command, its output and exit status into `work`.
std::string JobScript(const KernelRun& run, const std::string& work) {
    std::string script = "# run inside the user-mode kernel\n";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::size_t equals = variable.find('=');
        const std::string name = variable.substr(0, equals);
        // PATH is not carried over: the script keeps the one it is started with.
        if (equals != std::string::npos && IsVariableName(name) && name != "PATH")
            script += "export " + name + "=" + ShellQuoted(variable.substr(equals + 1)) + "\n";
    }
    script += "export " + std::string(kInside) + "=1\n";
    // The same path holds inside, as the root is the host's. When it fails, the script ends
    // without a status file, which counts as a run that did not finish.
    script += "cd " + ShellQuoted(std::filesystem::current_path().string()) + " || exit 1\n";
    for (const std::string& word : run.command) script += ShellQuoted(word) + " ";
    script += ">" + ShellQuoted(work + "/output") + " 2>&1\n";
    // Directly after the command, as $? holds only the last exit status. Written last, so a status
    // in the file means that the command has ended.
    script += "echo $? >" + ShellQuoted(work + "/status") + "\n";
    return script;
}

// The module tree that scripts/uml-modules.sh builds for this kernel: its
// package's modules and those it lacks (exfat), kept for the version of the
// kernel the package was built from; empty where there is none.
std::string ModuleTree() {
    const Ran asked = RunProgram("dpkg-query", {"-W", "-f=${Built-Using}", "user-mode-linux"});
    const std::string marker = "linux (= ";
    const std::size_t start = asked.output.find(marker);
    if (!asked.ok || start == std::string::npos) return {};
    // From "linux (= 6.1.5-1)", for example, this takes "6.1.5-1", the text between the marker and
    // the next bracket.
    const std::size_t from = start + marker.size();
    const std::string version = asked.output.substr(from, asked.output.find(')', from) - from);
    const std::string tree = std::string(UML_MODULE_CACHE) + "/" + version + "/lib/modules";
    return std::filesystem::is_directory(tree) ? tree : std::string();
}

std::string Joined(const std::vector<std::string>& words, char separator) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : std::string(1, separator)) + word;
    return joined;
}

}  // namespace

bool InsideKernel() { return std::getenv(kInside) != nullptr; }

// Returns kNoKernel where there is no kernel program, 1 when the kernel cannot be started or
// leaves no status, else the command's own exit status.
int RunInKernel(const KernelRun& run) {
    const std::string kernel = KernelProgram();
    if (kernel.empty()) {
        std::cout << "linux.uml is missing here (Debian's user-mode-linux): the tests on the kernel's own drivers "
                     "are skipped\n";
        return kNoKernel;
    }
    const std::string work = UniqueDirectory(TemporaryRoot(), "uml");
    if (work.empty()) {
        std::cout << "no directory for the kernel's files\n";
        return 1;
    }
    const std::string job = work + "/job.sh";
    std::ofstream(job) << JobScript(run, work);
    const std::string console = work + "/console";

    std::vector<std::string> arguments = {
        kernel,
        "mem=384M",
        "root=/dev/root",
        "rootfstype=hostfs",
        "rootflags=/",
        "rw",
        "init=" UML_INIT_SCRIPT,
        "UML_JOB=" + job,
        "UML_MODULES=" + Joined(run.modules, ','),
        "UML_MODULE_TREE=" + ModuleTree(),
        "con=null",
        "con0=fd:0,fd:1",
        "quiet",
    };
    // These pointers reach into `arguments`, which must stay unchanged until execv.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        std::cout << "cannot start the kernel\n";
        return 1;
    }
    // Child and parent both set the process group, so that it exists whichever runs first, before
    // whileRunning or the kill of the whole group needs it.
    if (pid == 0) {
        ::setpgid(0, 0);  // the kernel and its helper processes, ended together
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit, not exit: the child must not flush output buffers copied from the parent.
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    // Runs on this thread before the deadline is set, so its time does not count against the
    // limit.
    if (run.whileRunning) run.whileRunning(pid, console);
    // The program inside reports its end through its status file; the
    // kernel's own end is waited for, up to the limit.
    const auto deadline = std::chrono::steady_clock::now() + run.limit;
    bool ended = false;
    int waitStatus = 0;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ended = ::waitpid(pid, &waitStatus, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(-pid, SIGKILL);  // what is left of the kernel's processes
    // Already reaped if it ended by itself; otherwise this collects the process just killed.
    if (!ended) ::waitpid(pid, &waitStatus, 0);

    std::cout << Read(work + "/output") << std::flush;
    const std::string status = Read(work + "/status");
    // With whileRunning a missing status is not reported, but the result is still 1.
    if (status.empty() && !run.whileRunning)
        std::cout << "The kernel did not run the tests to their end ("
                  << (ended ? "it ended first" : "ended after " + std::to_string(run.limit.count()) + " s")
                  << "); the console's last lines:\n"
                  << LastLines(Read(console), kConsoleLines);
    // With an error code, a failed removal does not throw and the command's result still gets
    // back.
    std::error_code error;
    std::filesystem::remove_all(work, error);
    return status.empty() ? 1 : std::atoi(status.c_str());
}

}  // namespace test::uml
