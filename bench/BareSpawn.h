#pragma once

#include "tools/process/Environment.h"

#include <QStringList>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace lumatra::bench {

// The reference way to run a command: posix_spawn with the given environment,
// output read from a pipe to its end, waitpid. No event loop, no time-out.
class BareSpawn {
public:
    BareSpawn(const QString& program, const QStringList& arguments, const Environment& environment)
    {
        strings_.push_back(program.toStdString());
        for (const auto& argument : arguments)
            strings_.push_back(argument.toStdString());
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            envStrings_.push_back((it.key() + u'=' + it.value()).toStdString());
        for (auto& s : strings_)
            argv_.push_back(s.data());
        argv_.push_back(nullptr);
        for (auto& s : envStrings_)
            envp_.push_back(s.data());
        envp_.push_back(nullptr);
    }

    // Starts the program with output to the null device and returns its pid.
    pid_t launchDetached() const
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        posix_spawn(&pid, argv_[0], &actions, nullptr, argv_.data(), envp_.data());
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Runs the program to its end, reading its merged output; returns the exit status.
    int run() const
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        pid_t pid = -1;
        const int error =
            posix_spawn(&pid, argv_[0], &actions, nullptr, argv_.data(), envp_.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (error != 0) {
            ::close(out[0]);
            return -1;
        }
        char buffer[65536];
        while (::read(out[0], buffer, sizeof buffer) > 0) {
        }
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::vector<std::string> strings_;
    std::vector<std::string> envStrings_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

} // namespace lumatra::bench
