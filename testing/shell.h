#pragma once
// Shell commands that the tests and benchmarks run on paths of their own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// `text` as one word for /bin/sh, whatever it holds: in single quotes, a
// quote inside written as '\''.
inline std::string ShellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct Ran {
    bool ok = false;
    std::string output;  // stdout and stderr together
};

// Runs `command` with /bin/sh and waits for it.
inline Ran Run(const std::string& command) {
    Ran ran;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
    if (pipe == nullptr) return ran;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) ran.output += buffer;
    ran.ok = ::pclose(pipe.release()) == 0;
    return ran;
}

// Runs `program` with `arguments` directly, without a shell: in the tests'
// own kernel, each program started costs a good part of a second.
inline Ran RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::string command = program;
    for (const std::string& argument : arguments) command += " " + ShellQuoted(argument);
    Ran ran;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return ran;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool started = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char buffer[512];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) ran.output.append(buffer, got);
    ::close(out[0]);
    int status = 0;
    ran.ok = started && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!started) ran.output = "cannot start " + command;
    return ran;
}

// The first line of a tool's output, for a message of one line.
inline std::string FirstLine(const std::string& output) { return output.substr(0, output.find('\n')); }

}  // namespace test
