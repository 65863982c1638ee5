// The memory-bandwidth bound of one frame, for comparison with the frame itself: the bytes
// a frame must move at the least are two full-screen RGB565 copies (the background, then the
// stage under the camera) and the present's upload of the back buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kScreenBytes = 640 * 480 * 2;

void BM_FrameBandwidthBound(benchmark::State& state) {
    // Separate buffers, as the pictures, the back buffer and the texture are.
    std::vector<uint8_t> background(kScreenBytes, 0x21);
    std::vector<uint8_t> stage(kScreenBytes, 0x42);
    std::vector<uint8_t> back(kScreenBytes, 0);
    std::vector<uint8_t> texture(kScreenBytes, 0);
    for (auto _ : state) {
        std::memcpy(back.data(), background.data(), kScreenBytes);
        std::memcpy(back.data(), stage.data(), kScreenBytes);
        std::memcpy(texture.data(), back.data(), kScreenBytes);
        benchmark::DoNotOptimize(texture.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 3 * kScreenBytes);
}
BENCHMARK(BM_FrameBandwidthBound);

}  // namespace
