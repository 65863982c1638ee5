// A program a test starts beside itself (a corvale-sim playing one side of a duel, a
// corvale-server between two): its output and its messages in files, its end waited for within
// a bound, so a hung side fails the test instead of holding it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

struct Side {
    pid_t pid = -1;
    std::string out;  // BASE.out
    std::string err;  // BASE.err
    int nStatus = -1;

    // Runs the shell command. With bLines its lines reach the file one by one (stdbuf), for a
    // test that watches them.
    void Start(const std::string& command, const std::string& base, bool bLines = false) {
        out = base + ".out";
        err = base + ".err";
        // Nothing of an earlier run with the same name is read as this one's.
        std::remove(out.c_str());
        std::remove(err.c_str());
        pid = fork();
        if (pid == 0) {
            // stdbuf preloads a library of its own, which the sanitizers' build refuses unless
            // told that its runtime need not come first.
            const std::string line =
                std::string(bLines ? "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                                     "verify_asan_link_order=0 exec stdbuf -oL "
                                   : "exec ") +
                command + " >" + out + " 2>" + err;
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // corvale-sim with these arguments, on the build's data.
    void Sim(const std::string& args, const std::string& base, bool bLines = false) {
        Start(std::string(CORVALE_BINARY_DIR) + "/corvale-sim --data " + CORVALE_DATA_DIR + " " +
                  args,
              base, bLines);
    }
    bool Running() {
        int nWait = 0;
        if (pid < 0 || waitpid(pid, &nWait, WNOHANG) == 0)
            return pid >= 0;
        nStatus = WIFEXITED(nWait) ? WEXITSTATUS(nWait) : 128 + WTERMSIG(nWait);
        pid = -1;
        return false;
    }
    // Waits for its end, at most nSeconds; one still running then is killed and fails.
    void Wait(int nSeconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
        while (Running()) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                int nWait = 0;
                waitpid(pid, &nWait, 0);
                pid = -1;
                nStatus = 128 + SIGKILL;
                ADD_FAILURE() << "a process did not end within " << nSeconds << " s";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void Stop(int nSignal) {
        if (pid > 0)
            kill(pid, nSignal);
    }
    std::string Trace() const { return ReadFile(out); }
    std::string Messages() const { return ReadFile(err); }
    std::string LastLine() const {
        const std::vector<std::string> lines = Lines(Trace());
        return lines.empty() ? "" : lines.back();
    }
};
