// Running corvale-sim from a test: its JSON lines, and reading their fields.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// What one run gave: text is the raw output and lines the same output cut at each newline. nStatus
// stays -1 when no pipe could be opened and when the command did not exit normally, so a test
// expecting 0 fails in both cases.
struct SimRun {
    std::vector<std::string> lines;
    std::string text;
    int nStatus = -1;
};

// The runner's output; its messages too when bMessages.
inline SimRun RunSim(const std::string& args, bool bMessages = false) {
    SimRun run;
    // popen hands this to a shell, so args is shell text and the caller quotes what needs quoting.
    const std::string command = std::string(CORVALE_BINARY_DIR) + "/corvale-sim --data " +
                                CORVALE_DATA_DIR + " " + args +
                                (bMessages ? " 2>&1" : " 2>/dev/null");
    FILE* pPipe = popen(command.c_str(), "r");
    if (pPipe == nullptr)
        return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pPipe)) > 0) {
        run.text.append(buffer, n);
    }
    const int nWait = pclose(pPipe);
    run.nStatus = WIFEXITED(nWait) ? WEXITSTATUS(nWait) : -1;
    size_t nStart = 0;
    while (nStart < run.text.size()) {
        size_t nEnd = run.text.find('\n', nStart);
        // A last line without a newline still counts; "a\nb" and "a\nb\n" both give two lines.
        if (nEnd == std::string::npos)
            nEnd = run.text.size();
        run.lines.push_back(run.text.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return run;
}

// The raw value of a field: a number, true/false, "text" without its quotes, or [a, b].
inline std::string Field(const std::string& line, const std::string& key) {
    // The tag takes in the quotes, the colon and one space, so "step" does not match inside a
    // longer key. From {"step": 12, ...} the key step gives 12.
    const std::string tag = "\"" + key + "\": ";
    const size_t nAt = line.find(tag);
    // A missing field and an empty text field both come back as "".
    if (nAt == std::string::npos)
        return "";
    size_t nBegin = nAt + tag.size();
    size_t nEnd;
    if (line[nBegin] == '"') {
        ++nBegin;
        nEnd = line.find('"', nBegin);
    } else if (line[nBegin] == '[') {
        // The + 1 keeps the closing bracket in the value.
        nEnd = line.find(']', nBegin) + 1;
    } else {
        nEnd = line.find_first_of(",}", nBegin);
    }
    return line.substr(nBegin, nEnd - nBegin);
}

inline std::vector<std::string> Events(const SimRun& run, const std::string& event) {
    std::vector<std::string> found;
    for (const std::string& line : run.lines) {
        if (Field(line, "event") == event)
            found.push_back(line);
    }
    return found;
}

// Every line one object, steps counted up from 0, the end last.
inline void ExpectWellFormed(const SimRun& run) {
    ASSERT_FALSE(run.lines.empty());
    long nLastStep = 0;
    for (const std::string& line : run.lines) {
        // rfind from position 0 can match only at the start of the line. Passing it also proves
        // the line is not empty, which back() below needs.
        ASSERT_EQ(line.rfind("{\"step\": ", 0), 0u) << line;
        ASSERT_EQ(line.back(), '}') << line;
        const long nStep = std::atol(Field(line, "step").c_str());
        // Several events may share a step and steps may be skipped; only going back fails.
        EXPECT_GE(nStep, nLastStep) << line;
        nLastStep = nStep;
    }
    EXPECT_EQ(Field(run.lines.back(), "event"), "end");
    EXPECT_EQ(Events(run, "end").size(), 1u);
}
