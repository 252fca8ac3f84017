// 300 frames of a 640 x 360 Theora movie (detail that moves from frame to frame, as filmed pictures
// have) decoded by MoviePlayback into a video texture's buffer, every frame due in a
// step of the movie clock, beside libavcodec's Theora decoder fed by libavformat's Ogg demuxer with each frame turned
// into pixels by libyuv's I420ToARGB. Both run on one thread. The set-up checks that both show all
// 300 frames and that their last frames agree within 3 levels (the two conversions' rounding).
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

// Times two complete decodes of one in-memory movie, and only after both have shown the same
// pictures. Fixture encodes the movie once and owns both outputs: Engine plays it into texture,
// driven by the fake clock s_Now that is read through FakeNow, while Peer demuxes and decodes it
// into peer through the ReadMemory and SeekMemory callbacks. The constructor runs Engine, then
// Peer, then Agree, which compares what their last frames left in the two buffers. Both benchmarks
// get the same Fixture from Shared and skip with an error when ready is false.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}
#include <libyuv/convert_argb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/MoviePlayback.h"
#include "Tests/Support/ProducedManager.h"
#include "Tests/Support/TestMovieWriter.h"

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 300;
constexpr int kFps = 30;

double s_Now = 0;
double FakeNow()
{
    return s_Now;
}

// The pixels come from MoviePlayback, which is handed this texture in Engine, so Update has
// nothing to do.
class FrameTexture : public BaseVideoTexture
{
public:
    FrameTexture() : BaseVideoTexture(kMemBaseObject, kCreateObjectFromNonMainThread) {}
    void Update() override {}
};

// A read cursor over bytes it does not own. position stays within 0 to size, which keeps the
// subtraction in ReadMemory from wrapping.
struct Memory
{
    const std::vector<uint8_t>* bytes;
    size_t position = 0;
};

int ReadMemory(void* opaque, uint8_t* buffer, int size)
{
    Memory& m = *static_cast<Memory*>(opaque);
    const size_t count = std::min(size_t(size), m.bytes->size() - m.position);
    // The end must be reported as AVERROR_EOF; libavformat does not take a count of 0 as the end
    // of the data.
    if (count == 0)
        return AVERROR_EOF;
    memcpy(buffer, m.bytes->data() + m.position, count);
    m.position += count;
    return int(count);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    Memory& m = *static_cast<Memory*>(opaque);
    const int64_t size = int64_t(m.bytes->size());
    // A size query moves nothing. It has to be answered before the mask below, which would turn
    // AVSEEK_SIZE into SEEK_SET.
    if (whence == AVSEEK_SIZE)
        return size;
    // The mask drops flags such as AVSEEK_FORCE that may be combined with the origin.
    const int64_t to = (whence & 3) == SEEK_SET   ? offset
                       : (whence & 3) == SEEK_CUR ? int64_t(m.position) + offset
                                                  : size + offset;
    // Seeking exactly to the end is allowed, and the next read then reports the end. A refused
    // seek leaves the position as it was.
    if (to < 0 || to > size)
        return -1;
    m.position = size_t(to);
    return to;
}

struct Fixture
{
    std::vector<uint8_t> movie;
    FrameTexture texture;
    std::vector<uint8_t> peer = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    bool ready = false;

    Fixture()
    {
        SetLogEntryHandler([](LogType, const char*, va_list) { return true; });
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            abort();
        TimeManager::SetRealTimeFunctions(FakeNow, nullptr);
        ProduceManagerInSlot<TimeManager>(ManagerContext::kTimeManager)->Reset();
        TestMovieOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.fps = kFps;
        options.detail = 96;
        // The four changing channels repeat after 100, 60, 80 and 50 frames, together only after
        // 1200, so no two of the 300 frames share their colours. Each stays within a byte: frame
        // 299 has 139, 149, 61 and 149.
        for (int f = 0; f < kFrames; ++f)
            options.frames.push_back(TestMovieFrame{{uint8_t(40 + f % 100), uint8_t(90 + f % 60), 160},
                                                    {uint8_t(120 - f % 80), 128, uint8_t(100 + f % 50)}});
        movie = EncodeTestMovie(options);
        texture.InitVideoMemory(kWidth, kHeight);
        // The order matters: Agree needs the buffers filled by Engine and Peer, and the first
        // failure stops the chain.
        ready = !movie.empty() && texture.GetImageBuffer() != nullptr && Engine() == kFrames && Peer() == kFrames &&
                Agree();
    }

    // Frames shown.
    int Engine()
    {
        // Each run from clock 0, where the movie's game-time start lies (the game's time stands still here).
        s_Now = 0;
        MoviePlayback playback;
        playback.SetMovieTexture(&texture);
        if (!playback.LoadMovieData(movie.data(), movie.size()))
            return -1;
        playback.Play();
        int shown = 0;
        // Half-frame steps: every frame falls due in one of them.
        for (int step = 0; step < 4 * kFrames && playback.IsPlaying(); ++step)
        {
            // Update runs before the clock moves, so the first one sees time 0. The cap of 1200
            // steps of 1/60 s is 20 s for a 10 s movie, which ends the loop even if playback never
            // stops.
            shown += playback.Update() ? 1 : 0;
            s_Now += 0.5 / kFps;
        }
        return shown;
    }

    // Frames decoded and converted.
    int Peer()
    {
        Memory memory{&movie};
        AVFormatContext* format = avformat_alloc_context();
        // The buffer comes from av_malloc because libavformat may free it and put another in its
        // place.
        format->pb = avio_alloc_context(static_cast<uint8_t*>(av_malloc(65536)), 65536, 0, &memory, ReadMemory, nullptr,
                                        SeekMemory);
        // Kept apart because a failed avformat_open_input frees the format context and nulls the
        // pointer, yet leaves a caller's own AVIOContext to the caller.
        AVIOContext* io = format->pb;
        int frames = -1;
        const AVCodec* codec = nullptr;
        int stream = -1;
        AVCodecContext* context = nullptr;
        if (avformat_open_input(&format, nullptr, nullptr, nullptr) == 0 &&
            (stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)) >= 0 &&
            (context = avcodec_alloc_context3(codec)) != nullptr &&
            avcodec_parameters_to_context(context, format->streams[stream]->codecpar) >= 0)
        {
            // Has to be set before avcodec_open2, which sets up the decoder's threading.
            context->thread_count = 1;
            if (avcodec_open2(context, codec, nullptr) == 0)
            {
                frames = 0;
                AVPacket* packet = av_packet_alloc();
                AVFrame* frame = av_frame_alloc();
                // Takes every frame the decoder has ready, since one packet need not give exactly
                // one frame. Each frame overwrites peer, so the last one remains for Agree.
                const auto receive = [&]
                {
                    while (avcodec_receive_frame(context, frame) == 0)
                    {
                        libyuv::I420ToARGB(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                                           frame->data[2], frame->linesize[2], peer.data(), kWidth * 4,
                                           std::min(kWidth, frame->width), std::min(kHeight, frame->height));
                        ++frames;
                    }
                };
                while (av_read_frame(format, packet) >= 0)
                {
                    if (packet->stream_index == stream && avcodec_send_packet(context, packet) == 0)
                        receive();
                    // Packets of other streams and refused ones are released too, as each
                    // successful av_read_frame hands over a reference.
                    av_packet_unref(packet);
                }
                // A null packet starts draining; the receive after it collects frames the decoder
                // still held back.
                avcodec_send_packet(context, nullptr);
                receive();
                av_frame_free(&frame);
                av_packet_free(&packet);
            }
        }
        // This and the next call accept null pointers, so the clean-up also serves the paths where
        // opening failed.
        avcodec_free_context(&context);
        avformat_close_input(&format);
        // Frees the buffer the context holds now, which may not be the one allocated above;
        // avio_context_free does not free it.
        av_freep(&io->buffer);
        avio_context_free(&io);
        return frames;
    }

    // The last frames: ours bottom-up, alpha red green blue; libyuv's top-down, blue green red alpha.
    bool Agree() const
    {
        for (int row = 0; row < kHeight; ++row)
        {
            // This offset counts whole pixels, the one into peer counts bytes. Row 0 here pairs
            // with row 359 there.
            const uint8_t* ours = reinterpret_cast<const uint8_t*>(texture.GetImageBuffer() + size_t(row) * kWidth);
            const uint8_t* theirs = &peer[size_t(kHeight - 1 - row) * kWidth * 4];
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(ours[4 * x + 1 + c]) - int(theirs[4 * x + 2 - c])) > 3)
                        return false;
        }
        return true;
    }
};

Fixture& Shared()
{
    // Built on the first call, which both benchmarks make before their timed loop, so encoding and
    // checking are not timed.
    static Fixture s_Fixture;
    return s_Fixture;
}

void MovieDecodeFrames(benchmark::State& state)
{
    Fixture& f = Shared();
    if (!f.ready)
        return state.SkipWithError("the movie did not play, or its frames differ from libavcodec's");
    // One iteration is a whole playback, loading included, just as Peer's includes opening the
    // demuxer and decoder.
    for (auto _ : state)
        benchmark::DoNotOptimize(f.Engine());
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void PeerAvcodecDecode(benchmark::State& state)
{
    Fixture& f = Shared();
    if (!f.ready)
        return state.SkipWithError("the movie did not play, or its frames differ from libavcodec's");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.Peer());
    state.SetItemsProcessed(state.iterations() * kFrames);
}
} // namespace

BENCHMARK(MovieDecodeFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerAvcodecDecode)->Unit(benchmark::kMillisecond);
BENCHMARK_COMPARE("MovieDecodeFrames", "PeerAvcodecDecode", "<=1.2");
