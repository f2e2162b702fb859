// What the end-to-end tests share: a program they start, with its standard output on a pipe for the test
// to read (stopped with SIGTERM when the object goes, unless the test waited for it), the port a started
// kelvo-device listens on, and a remote viewers manager that finds it there.

#pragma once

#include "RemoteDevices/KEDeviceManager.h"
#include "RemoteDevices/KELoopbackTransport.h"
#include "RemoteDevices/KERemoteViewersManager.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

// A child program; its standard output is a pipe for the test to read.
struct Child {
    pid_t pid = -1;
    FILE* output = nullptr;

    explicit Child(std::vector<std::string> arguments) {
        int pipe[2];
        EXPECT_EQ(::pipe(pipe), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        output = ::fdopen(pipe[0], "r");
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            wait();
        }
        if (output != nullptr) {
            std::fclose(output);
        }
    }
    std::string readLine() {
        char line[256] = {};
        return std::fgets(line, sizeof line, output) != nullptr ? std::string(line) : std::string();
    }
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// The port kelvo-device printed on its first line, 0 when it printed something else.
inline std::uint16_t listeningPort(Child& device) {
    const std::string line = device.readLine();
    const std::string prefix = "listening on 127.0.0.1:";
    unsigned port = 0;
    if (line.rfind(prefix, 0) != 0 ||
        std::from_chars(line.data() + prefix.size(), line.data() + line.size(), port).ec != std::errc() ||
        port > 65535) {
        return 0;
    }
    return static_cast<std::uint16_t>(port);
}

// A remote viewers manager whose only devices are the kelvo-device peers on `port`.
inline std::unique_ptr<KERemoteViewersManager> loopbackViewersManager(std::uint16_t port) {
    auto deviceManager = std::make_unique<KEAttachedDeviceManager>();
    deviceManager->addDiscoveryService(
        std::make_shared<KELoopbackTransport>(std::vector<std::uint16_t>{port}));
    return std::make_unique<KERemoteViewersManager>(std::move(deviceManager));
}
