// Ogg movies as a movie texture stores them: the input's first byte picks looping, the rest is the
// file, loaded as the texture awakes, played and stepped frame by frame on a clock that moves a
// quarter second a step, so that every frame falls due; the frames go up to a null graphics device.
// Seeds are the test encoders' movies: video only, with sound, sound only, odd sizes.
#include <algorithm>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/TestMovieWriter.h"

namespace
{
double s_Now = 0;
double FakeNow()
{
    return s_Now;
}

void WriteSeeds(const std::string& folder)
{
    struct Seed
    {
        const char* name;
        int width, height, channels;
        bool video;
    };
    for (const Seed& s : {Seed{"video-64x48", 64, 48, 0, true}, Seed{"video-sound-32x32", 32, 32, 2, true},
                          Seed{"sound-mono", 16, 16, 1, false}, Seed{"video-odd-18x14", 18, 14, 0, true}})
    {
        TestMovieOptions options;
        options.width = s.width;
        options.height = s.height;
        options.video = s.video;
        options.channels = s.channels;
        options.seconds = 0.5f;
        options.frames = {SolidMovieFrame(81, 90, 240), TestMovieFrame{{41, 240, 110}, {235, 128, 128}},
                          SolidMovieFrame(16, 128, 128)};
        const std::vector<uint8_t> movie = EncodeTestMovie(options);
        for (uint8_t loop = 0; loop < 2; ++loop)
        {
            fuzz::Bytes seed(movie.size() + 1);
            seed[0] = loop;
            std::copy(movie.begin(), movie.end(), seed.begin() + 1);
            fuzz::WriteSeed(folder, std::string(s.name) + (loop ? "-loop" : ""), seed);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    TimeManager::SetRealTimeFunctions(FakeNow, nullptr);
    TimeManager* time =
        static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const bool loop = (input.Byte() & 1) != 0;
    MovieTexture* movie =
        static_cast<MovieTexture*>(Object::Produce(TypeOf<MovieTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    movie->SetMovieData(input.Cursor(), input.Remaining());
    movie->SetLoop(loop);
    movie->AwakeFromLoad(kDefaultAwakeFromLoad);
    movie->Play();
    for (int step = 0; step < 24 && movie->IsPlaying(); ++step)
    {
        s_Now += 0.25;
        movie->Update();
    }
    movie->Stop();
    DestroySingleObject(movie);
    return 0;
}
