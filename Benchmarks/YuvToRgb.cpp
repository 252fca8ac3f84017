// A 1280 x 720 4:2:0 frame into a video texture's buffer (YuvToRgb: 32 pixels at a time with AVX2, 16 with SSE2, in
// 16-bit arithmetic equal to the tables), beside libyuv's I420ToARGB of the same planes. The set-up
// checks that the two agree before anything is timed: within 2 levels on 99 % of the channel values and within 3 on all
// (libyuv keeps 6 bits of its chroma factors, which moves values next to the clamps by up to 3); libyuv's rows run
// top-down and its pixel bytes are blue, green, red, alpha.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <libyuv/convert_argb.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Runtime/Video/BaseVideoTexture.h"

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

class FrameTexture : public BaseVideoTexture
{
public:
    FrameTexture() : BaseVideoTexture(kMemBaseObject, kCreateObjectFromNonMainThread) {}
    void Update() override {}
};

struct Fixture
{
    std::vector<uint8_t> y, u, v;
    YuvFrame frame;
    std::unique_ptr<FrameTexture> texture = std::make_unique<FrameTexture>();
    std::vector<uint8_t> peer = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    Fixture()
    {
        // Gradients and noise across the video range, as decoded frames have.
        y.resize(size_t(kWidth) * kHeight);
        u.resize(size_t(kWidth / 2) * (kHeight / 2));
        v.resize(u.size());
        uint32_t noise = 99;
        for (size_t i = 0; i < y.size(); ++i)
        {
            noise = noise * 1103515245u + 12345u;
            y[i] = uint8_t(16 + (i % kWidth) * 219 / kWidth + (noise >> 29));
        }
        for (size_t i = 0; i < u.size(); ++i)
        {
            noise = noise * 1103515245u + 12345u;
            u[i] = uint8_t(16 + (i / (kWidth / 2)) * 224 / (kHeight / 2));
            v[i] = uint8_t(240 - (i % (kWidth / 2)) * 224 / (kWidth / 2) - (noise >> 30));
        }
        frame.y = y.data();
        frame.u = u.data();
        frame.v = v.data();
        frame.width = kWidth;
        frame.height = kHeight;
        frame.y_stride = kWidth;
        frame.uv_stride = kWidth / 2;
        texture->InitVideoMemory(kWidth, kHeight);
    }
    int Peer()
    {
        return libyuv::I420ToARGB(y.data(), kWidth, u.data(), kWidth / 2, v.data(), kWidth / 2, peer.data(), kWidth * 4,
                                  kWidth, kHeight);
    }
    bool Agree()
    {
        texture->YuvToRgb(frame);
        if (Peer() != 0 || texture->GetImageBuffer() == nullptr)
            return false;
        size_t beyond = 0;
        for (int row = 0; row < kHeight; ++row)
        {
            const uint8_t* ours = reinterpret_cast<const uint8_t*>(texture->GetImageBuffer() + size_t(row) * kWidth);
            const uint8_t* theirs = &peer[size_t(kHeight - 1 - row) * kWidth * 4];
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    const int difference = std::abs(int(ours[4 * x + 1 + c]) - int(theirs[4 * x + 2 - c]));
                    if (difference > 3)
                        return false;
                    beyond += difference > 2 ? 1 : 0;
                }
        }
        return beyond * 100 <= size_t(kWidth) * kHeight * 3;
    }
};

Fixture& Shared()
{
    static Fixture s_Fixture;
    return s_Fixture;
}

void YuvToRgbFrame(benchmark::State& state)
{
    Fixture& f = Shared();
    if (!f.Agree())
        return state.SkipWithError("the engine's conversion differs from libyuv's");
    for (auto _ : state)
    {
        f.texture->YuvToRgb(f.frame);
        benchmark::DoNotOptimize(f.texture->GetImageBuffer()[0]);
    }
}

void PeerI420ToARGB(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.Peer());
}
} // namespace

BENCHMARK(YuvToRgbFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerI420ToARGB)->Unit(benchmark::kMillisecond);
BENCHMARK_COMPARE("YuvToRgbFrame", "PeerI420ToARGB", "<=1.0");
