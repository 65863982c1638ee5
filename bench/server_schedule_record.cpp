// The recorder of bench/server_duel_schedule.txt: corvale-sim with two calls wrapped at link
// time. Each present waits for its time at the game's own pace (16 ms a frame, as the sim's
// clock moves), so the duel runs as two people would play it; each duel message sent is
// written as "MS SIDE BYTES" (milliseconds since the side started, h for the hosting side and
// j for the joining one, the message's size) to the file CORVALE_SCHEDULE_OUT names. Run one
// hosting and one joining side of a duel between two aiming players (bench/run-server-load
// says how); the two files, merged by time, are the schedule.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

struct SDL_Surface;

namespace {

constexpr int64_t kFrameNs = 16 * 1000 * 1000;

int64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t g_nStartNs = NowNs();
int64_t g_nFrames = 0;

FILE* Out() {
    static FILE* f = [] {
        const char* path = std::getenv("CORVALE_SCHEDULE_OUT");
        return path ? std::fopen(path, "w") : nullptr;
    }();
    return f;
}

}  // namespace

extern "C" {

void __real__Z11HostPresentP11SDL_Surface(SDL_Surface* p);
void __wrap__Z11HostPresentP11SDL_Surface(SDL_Surface* p) {
    const int64_t nDue = g_nStartNs + (++g_nFrames) * kFrameNs;
    const int64_t nLeft = nDue - NowNs();
    if (nLeft > 0) {
        const timespec t = {static_cast<time_t>(nLeft / 1000000000),
                            static_cast<long>(nLeft % 1000000000)};
        nanosleep(&t, nullptr);
    }
    __real__Z11HostPresentP11SDL_Surface(p);
}

bool __real__ZN3net9Transport4SendERKSt6vectorIhSaIhEE(void* self,
                                                       const std::vector<uint8_t>& message);
bool __wrap__ZN3net9Transport4SendERKSt6vectorIhSaIhEE(void* self,
                                                       const std::vector<uint8_t>& message) {
    if (FILE* f = Out()) {
        const char* side = std::getenv("CORVALE_SCHEDULE_SIDE");
        std::fprintf(f, "%lld %s %zu\n", static_cast<long long>((NowNs() - g_nStartNs) / 1000000),
                     side ? side : "?", message.size());
        std::fflush(f);
    }
    return __real__ZN3net9Transport4SendERKSt6vectorIhSaIhEE(self, message);
}

}  // extern "C"
