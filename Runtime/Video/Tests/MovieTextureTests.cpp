// Movies made by the Theora and Vorbis encoders, played by the movie texture on a fake clock: the
// frames reach the buffer in order at their times, the clock's limits, the streams' headers and
// comments, and movies whose bytes lie.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Video/MovieTexture.h"
#include "Runtime/Web/WWW.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/AudioTestManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TestMovieWriter.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstdlib>
#include <cstring>

namespace
{
double s_Now = 10.0;
double FakeNow()
{
    return s_Now;
}

// (Y, Cb, Cr) colours and what the tables make of them, as red, green, blue.
const uint8_t kRed[3] = {81, 90, 240};
const uint8_t kBlue[3] = {41, 240, 110};
const uint8_t kGrey[3] = {126, 128, 128};

class MovieTextureTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        s_Now = 10.0;
        TimeManager::SetRealTimeFunctions(FakeNow, nullptr);
        m_Time =
            static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Time);
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (MovieTexture* movie : m_Movies)
            DestroySingleObject(movie);
        SetGfxDevice(nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        TimeManager::SetRealTimeFunctions(nullptr, nullptr);
        RuntimeStartupTest::TearDown();
    }
    MovieTexture& Load(const std::vector<uint8_t>& bytes)
    {
        MovieTexture* movie =
            static_cast<MovieTexture*>(Object::Produce(TypeOf<MovieTexture>(), 0, kMemTexture, kCreateObjectDefault));
        m_Movies.push_back(movie);
        movie->SetMovieData(bytes.data(), bytes.size());
        movie->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *movie;
    }
    // Red, green, blue of buffer pixel (x, row).
    static std::vector<int> Rgb(const MovieTexture& movie, int x, int row)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(movie.GetImageBuffer() + row * movie.GetDataWidth() + x);
        return {p[1], p[2], p[3]};
    }
    static std::vector<int> Converted(const uint8_t yuv[3])
    {
        const VideoYuvTables& t = GenerateLookupTables();
        const int yy = t.sAdjY[yuv[0]];
        auto clamp = [&](int v) { return int(t.sClampBuff[384 + v]); };
        return {clamp(yy + t.sAdjCrr[yuv[2]]), clamp(yy - (t.sAdjCbg[yuv[1]] + t.sAdjCrg[yuv[2]])),
                clamp(yy + t.sAdjCbb[yuv[1]])};
    }
    static void ExpectNear(const std::vector<int>& expected, const std::vector<int>& actual, const char* what)
    {
        ASSERT_EQ(3u, actual.size());
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(expected[c], actual[c], 6) << what << " channel " << c;
    }
    // Advances the clock by step and runs the per-frame update until the movie has shown count
    // frames or stops; the number of updates.
    int PlayUntil(MovieTexture& movie, uint32_t count, double step = 0.05, int limit = 200)
    {
        int updates = 0;
        while (movie.GetMoviePlayback().GetShownFrameCount() < count && movie.IsPlaying() && updates < limit)
        {
            s_Now += step;
            movie.Update();
            ++updates;
        }
        return updates;
    }
    static TestMovieOptions TwoFrames()
    {
        TestMovieOptions options;
        options.frames = {TestMovieFrame{{kRed[0], kRed[1], kRed[2]}, {kGrey[0], kGrey[1], kGrey[2]}},
                          SolidMovieFrame(kBlue[0], kBlue[1], kBlue[2])};
        return options;
    }

    TimeManager* m_Time = nullptr;
    NullGfxDevice m_Device;
    std::vector<MovieTexture*> m_Movies;
};

TEST_F(MovieTextureTest, FramesReachTheBufferInOrderAtTheirTimesTopRowLast)
{
    const std::vector<uint8_t> bytes = EncodeTestMovie(TwoFrames());
    ASSERT_FALSE(bytes.empty());
    MovieTexture& movie = Load(bytes);
    ASSERT_TRUE(movie.IsLoaded());
    EXPECT_TRUE(movie.GetMoviePlayback().MovieHasVideo());
    EXPECT_FALSE(movie.GetMoviePlayback().MovieHasAudio());
    ASSERT_EQ(64, movie.GetDataWidth());
    ASSERT_EQ(48, movie.GetDataHeight());
    ASSERT_NE(nullptr, movie.GetImageBuffer());
    EXPECT_EQ(-1.0f, movie.GetMovieDuration());

    movie.Play();
    ASSERT_TRUE(movie.IsPlaying());
    movie.Update();
    EXPECT_EQ(0u, movie.GetMoviePlayback().GetShownFrameCount()); // the first frame is due at 0.5 s
    EXPECT_EQ((std::vector<int>{0, 0, 0}), Rgb(movie, 10, 10));

    PlayUntil(movie, 1);
    ASSERT_EQ(1u, movie.GetMoviePlayback().GetShownFrameCount());
    EXPECT_EQ(1u, movie.GetUploadCount());
    // The picture's top half is the buffer's upper rows (rows run bottom-up).
    ExpectNear(Converted(kRed), Rgb(movie, 5, 47), "top");
    ExpectNear(Converted(kGrey), Rgb(movie, 60, 0), "bottom");

    PlayUntil(movie, 2);
    ASSERT_EQ(2u, movie.GetMoviePlayback().GetShownFrameCount());
    ExpectNear(Converted(kBlue), Rgb(movie, 5, 47), "second frame");
    ExpectNear(Converted(kBlue), Rgb(movie, 60, 0), "second frame");

    // Not looping: the end stops the playback; the texture keeps its last frame.
    PlayUntil(movie, 3);
    EXPECT_FALSE(movie.IsPlaying());
    ExpectNear(Converted(kBlue), Rgb(movie, 5, 47), "after the end");
}

// A picture whose sides are no multiples of 16 is coded in a larger frame: the texture is the
// picture's size and holds the picture alone, its edge rows and column included.
TEST_F(MovieTextureTest, APaddedPictureIsTheTexturesSizeAndFillsItToItsEdges)
{
    TestMovieOptions options = TwoFrames();
    options.width = 66;
    options.height = 40;
    const std::vector<uint8_t> bytes = EncodeTestMovie(options);
    ASSERT_FALSE(bytes.empty());
    MovieTexture& movie = Load(bytes);
    ASSERT_TRUE(movie.IsLoaded());
    ASSERT_EQ(66, movie.GetDataWidth());
    ASSERT_EQ(40, movie.GetDataHeight());
    movie.Play();
    PlayUntil(movie, 1);
    ASSERT_EQ(1u, movie.GetMoviePlayback().GetShownFrameCount());
    for (const int x : {0, 65})
    {
        ExpectNear(Converted(kRed), Rgb(movie, x, 39), "top row");
        // The writer splits the coded frame (48 rows) in halves: picture rows 0-23 are red (rows
        // a chroma block away from the edge between them, which the encoder blurs).
        ExpectNear(Converted(kRed), Rgb(movie, x, 39 - 15), "red half");
        ExpectNear(Converted(kGrey), Rgb(movie, x, 39 - 32), "grey half");
        ExpectNear(Converted(kGrey), Rgb(movie, x, 0), "bottom row");
    }
}

TEST_F(MovieTextureTest, ALoopingMovieRewindsInTheUpdateThatReachesItsEnd)
{
    const std::vector<uint8_t> bytes = EncodeTestMovie(TwoFrames());
    MovieTexture& movie = Load(bytes);
    movie.SetLoop(true);
    movie.Play();
    PlayUntil(movie, 2);
    ASSERT_EQ(2u, movie.GetMoviePlayback().GetShownFrameCount());
    int updates = 0;
    while (movie.GetMoviePlayback().GetShownFrameCount() == 2 && updates < 100)
    {
        s_Now += 0.05;
        movie.Update();
        ++updates;
    }
    // Rewound (the count starts again) while still playing; the first frame shows again.
    EXPECT_TRUE(movie.IsPlaying());
    EXPECT_EQ(0u, movie.GetMoviePlayback().GetShownFrameCount());
    PlayUntil(movie, 1);
    ExpectNear(Converted(kRed), Rgb(movie, 5, 47), "first frame again");
}

TEST_F(MovieTextureTest, WithoutSoundTheClockNeverGoesBackAndGainsAtMostATenthPerCall)
{
    const std::vector<uint8_t> bytes = EncodeTestMovie(TwoFrames());
    MoviePlayback& playback = Load(bytes).GetMoviePlayback();
    const double first = playback.GetMovieTime(false);
    s_Now += 2.0;
    EXPECT_NEAR(first + 0.1, playback.GetMovieTime(false), 1e-9);
    // The jump is taken out of the clock: read again at the same moment it stays.
    EXPECT_NEAR(first + 0.1, playback.GetMovieTime(false), 1e-9);
    s_Now -= 5.0; // a clock that went back still moves the movie on, by the limit only
    EXPECT_NEAR(first + 0.2, playback.GetMovieTime(false), 1e-9);
    s_Now += 0.05;
    EXPECT_NEAR(first + 0.25, playback.GetMovieTime(false), 1e-9);
}

// The movie's clock starts where its frames are read from: real time, or the game's time when
// frames are stepped. With the game's time far from real time, a quick movie still shows its first
// frame and every other one, in turn.
TEST_F(MovieTextureTest, EveryFrameIsShownWhateverTheGamesTimeIsAtTheStart)
{
    TestMovieOptions options;
    options.fps = 25;
    options.frames = {SolidMovieFrame(kRed[0], kRed[1], kRed[2]), SolidMovieFrame(kBlue[0], kBlue[1], kBlue[2]),
                      SolidMovieFrame(kGrey[0], kGrey[1], kGrey[2])};
    const std::vector<uint8_t> bytes = EncodeTestMovie(options);
    ASSERT_FALSE(bytes.empty());
    for (const double frameStep : {0.0, 0.01})
    {
        SCOPED_TRACE(frameStep);
        TimeManager::SetFrameStep(frameStep);
        m_Time->SetTime(3.0);
        MovieTexture& movie = Load(bytes);
        movie.Play();
        std::vector<std::vector<int>> shown;
        for (int i = 0; i < 40 && movie.IsPlaying(); ++i)
        {
            s_Now += 0.01;
            m_Time->SetTime(m_Time->GetCurTime() + 0.01);
            const uint32_t before = movie.GetMoviePlayback().GetShownFrameCount();
            movie.Update();
            if (movie.GetMoviePlayback().GetShownFrameCount() != before)
                shown.push_back(Rgb(movie, 5, 5));
        }
        TimeManager::SetFrameStep(0.0);
        ASSERT_EQ(3u, shown.size());
        ExpectNear(Converted(kRed), shown[0], "first frame");
        ExpectNear(Converted(kBlue), shown[1], "second frame");
        ExpectNear(Converted(kGrey), shown[2], "third frame");
    }
}

TEST_F(MovieTextureTest, SoundStreamsSizeTheirBufferAndTheVorbisDurationWins)
{
    const struct
    {
        bool video;
        int channels;
        std::vector<std::string> theora, vorbis;
        int bufferSize;
        float duration;
    } cases[] = {
        {false, 1, {}, {"DURATION=2.5"}, 16384, 2.5f},
        // Three channels, not the six of surround: the Vorbis encoder leaks its six-channel set-up.
        {false, 3, {}, {}, 16380, -1.0f},
        {true, 2, {"DURATION=9"}, {"DURATION=2.5"}, 16384, 2.5f},
        {true, 2, {"DURATION=9"}, {"duration=3"}, 16384, 9.0f}, // the tag is case-sensitive
    };
    for (const auto& c : cases)
    {
        TestMovieOptions options = TwoFrames();
        options.video = c.video;
        options.channels = c.channels;
        options.theoraComments = c.theora;
        options.vorbisComments = c.vorbis;
        options.seconds = 0.25f;
        const std::vector<uint8_t> bytes = EncodeTestMovie(options);
        ASSERT_FALSE(bytes.empty());
        MovieTexture& movie = Load(bytes);
        ASSERT_TRUE(movie.IsLoaded()) << c.channels;
        EXPECT_TRUE(movie.GetMoviePlayback().MovieHasAudio());
        EXPECT_EQ(c.video, movie.GetMoviePlayback().MovieHasVideo());
        EXPECT_EQ(c.channels, movie.GetMoviePlayback().GetMovieAudioChannelCount());
        EXPECT_EQ(c.bufferSize, movie.GetMoviePlayback().GetAudioBufferSize());
        EXPECT_EQ(c.duration, movie.GetMovieDuration());
        // A sound-only movie makes no image buffer.
        EXPECT_EQ(c.video, movie.GetImageBuffer() != nullptr);
    }
    EXPECT_EQ(32767, MovieSampleToPcm16(1.0f));
    EXPECT_EQ(-32767, MovieSampleToPcm16(-1.0f));
    EXPECT_EQ(-32768, MovieSampleToPcm16(-2.0f));
    EXPECT_EQ(32767, MovieSampleToPcm16(7.0f));
    EXPECT_EQ(16384, MovieSampleToPcm16(0.5f)); // floor(16383.5 + 0.5)
}

// A movie with sound gives its clip the Vorbis stream's channels and rate and makes the clip's
// stream as it loads; it decodes sound only while a voice plays the clip (the queue then never
// passes its limit), and Stop empties the queue.
TEST_F(MovieTextureTest, AMoviesClipTakesItsStreamAndIsFedOnlyWhileAVoicePlaysIt)
{
    AudioTestManager audio;
    ASSERT_TRUE(audio.Start());
    TestMovieOptions options = TwoFrames();
    options.channels = 2;
    options.seconds = 3.0f;
    options.vorbisComments = {"DURATION=3"};
    const std::vector<uint8_t> bytes = EncodeTestMovie(options);
    ASSERT_FALSE(bytes.empty());
    auto* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    auto* movie =
        static_cast<MovieTexture*>(Object::Produce(TypeOf<MovieTexture>(), 0, kMemTexture, kCreateObjectDefault));
    movie->SetMovieData(bytes.data(), bytes.size());
    movie->SetMovieAudioClip(clip);
    movie->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(movie->IsLoaded());
    EXPECT_EQ(&movie->GetMoviePlayback(), clip->GetMoviePlayback());
    EXPECT_EQ(2, clip->GetChannelCount());
    EXPECT_EQ(44100, clip->GetFrequency());
    EXPECT_TRUE(clip->ReadyToPlay());
    EXPECT_FLOAT_EQ(3.0f, clip->GetLengthSec());

    movie->Play();
    s_Now += 0.5;
    movie->Update();
    EXPECT_EQ(0u, clip->GetQueuedAudioSize()) << "no voice plays the sound: nothing is decoded for it";
    SoundChannel voice = clip->AllocateChannel(false, 0);
    ASSERT_NE(nullptr, voice.Get());
    movie->GetMoviePlayback().SetAudioChannel(voice);
    movie->Update();
    EXPECT_GT(clip->GetQueuedAudioSize(), 0u);
    EXPECT_LE(clip->GetQueuedAudioSize(), AudioClip::kMaxQueuedAudioBytes);
    movie->Stop();
    EXPECT_EQ(0u, clip->GetQueuedAudioSize());

    // The clip going first lets the movie forget it.
    DestroySingleObject(clip);
    EXPECT_EQ(nullptr, movie->GetMoviePlayback().GetMovieAudioClip());
    DestroySingleObject(movie);
    audio.Stop();
}

// A movie's sound track is decoded as it plays: a source playing it takes pitches of 0 to 3 only.
TEST_F(MovieTextureTest, ASourcePlayingAMoviesClipHoldsItsPitchToZeroToThree)
{
    AudioTestManager audio;
    ASSERT_TRUE(audio.Start());
    TestMovieOptions options = TwoFrames();
    options.channels = 1;
    const std::vector<uint8_t> bytes = EncodeTestMovie(options);
    auto* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    MovieTexture& movie = Load(bytes);
    GameObject& object = CreateGameObject("Speaker", "Transform", "AudioSource", nullptr);
    AudioSource& source = *object.QueryComponent<AudioSource>();
    source.m_AudioClip = clip;
    source.SetPitch(5);
    EXPECT_EQ(5.0f, source.GetPitch()) << "not yet a movie's";
    movie.SetMovieAudioClip(clip);
    ASSERT_NE(nullptr, clip->GetMoviePlayback());
    for (const auto& [pitch, held] : {std::pair{5.0f, 3.0f}, {-2.0f, 0.0f}, {1.5f, 1.5f}, {3.0f, 3.0f}})
    {
        source.SetPitch(pitch);
        EXPECT_EQ(held, source.GetPitch()) << pitch;
    }
    DestroyObjectHighLevel(&object);
    DestroySingleObject(clip);
    audio.Stop();
}

// Rewrites the body of the page'th page (from 0) with edit and mends its checksum.
std::vector<uint8_t> EditPage(const std::vector<uint8_t>& bytes, int index,
                              const std::function<void(unsigned char*, long)>& edit)
{
    std::vector<uint8_t> out;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(bytes.size()));
    memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, long(bytes.size()));
    ogg_page page;
    for (int i = 0; ogg_sync_pageout(&sync, &page) > 0; ++i)
    {
        if (i == index)
        {
            edit(page.body, page.body_len);
            ogg_page_checksum_set(&page);
        }
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
    ogg_sync_clear(&sync);
    return out;
}

TEST_F(MovieTextureTest, BytesThatAreNoMovieOrLieAboutTheirPictureLoadNothing)
{
    LogCapture log;
    const std::vector<uint8_t> good = EncodeTestMovie(TwoFrames());
    const std::vector<uint8_t> noise(20000, 0x5A);
    MovieTexture& junk = Load(noise);
    junk.Play();
    EXPECT_FALSE(junk.IsPlaying());
    EXPECT_FALSE(junk.IsLoaded());

    // Cut inside the headers: the data ends before every header arrived.
    MovieTexture& cut = Load(std::vector<uint8_t>(good.begin(), good.begin() + 200));
    EXPECT_FALSE(cut.IsLoaded());

    // An empty movie texture has nothing to load.
    log.Clear();
    MovieTexture& empty = Load({});
    EXPECT_FALSE(empty.IsLoaded());
    EXPECT_NE(std::string::npos, log.Text().find("MoviePlayback::LoadMovieData got NULL!")) << log.Text();

    // The identification header's picture of 16400 x 16400 pixels in frames of 1025 x 1025
    // macroblocks, which the decoder would size its frames from: refused first, under a ceiling of
    // 256 MB.
    const std::vector<uint8_t> lying = EditPage(good, 0,
                                                [](unsigned char* body, long length)
                                                {
                                                    ASSERT_GE(length, 42);
                                                    body[10] = body[12] = 0x04;
                                                    body[11] = body[13] = 0x01;
                                                    body[14] = body[17] = 0x00;
                                                    body[15] = body[18] = 0x40;
                                                    body[16] = body[19] = 0x10;
                                                });
    const int result = RunUnderAddressSpaceCeiling(size_t(256) << 20,
                                                   [&]
                                                   {
                                                       MoviePlayback playback;
                                                       playback.LoadMovieData(lying.data(), lying.size());
                                                       return playback.IsLoaded() ? 1 : 0;
                                                   });
    EXPECT_EQ(0, result);
    log.Clear();
    MovieTexture& liar = Load(lying);
    EXPECT_FALSE(liar.IsLoaded());
    EXPECT_NE(std::string::npos, log.Text().find("picture size is not one a texture can have")) << log.Text();
    EXPECT_EQ(16, liar.GetDataWidth());
}
} // namespace

namespace
{
// A download whose arrived bytes, progress and estimated time the test sets.
class PartialDownload : public WWW
{
public:
    const uint8_t* GetPartialData() override { return bytes.data(); }
    size_t GetPartialSize() override { return arrived; }
    double GetETA() override { return eta; }
    bool IsDone() override { return arrived == bytes.size(); }
    float GetProgress() override { return progress; }
    bool HasDownloadedOrMayBlock() override { return true; }
    void BlockUntilDone() override {}
    int GetType() const override { return kWWWTypeDirect; }
    TavloWebStream* GetTavloWebStream() override { return nullptr; }

    std::vector<uint8_t> bytes;
    size_t arrived = 0;
    float progress = 0;
    double eta = 0;
};

TEST_F(MovieTextureTest, ADownloadedMovieLoadsOnceEnoughArrivedAndEstimatesItsDurationOnce)
{
    TestMovieOptions options = TwoFrames();
    options.channels = 2;
    options.seconds = 8.0f;
    PartialDownload* download = new PartialDownload;
    download->bytes = EncodeTestMovie(options);
    ASSERT_GT(download->bytes.size(), 20000u);

    LogCapture log;
    MovieTexture* movie = MovieTexture::CreateFromWWW(*download);
    ASSERT_NE(nullptr, movie);
    m_Movies.push_back(movie);
    // Awakened before it had its download: nothing to load then.
    EXPECT_NE(std::string::npos, log.Text().find("MoviePlayback::LoadMovieData got NULL!")) << log.Text();

    download->arrived = 16383;
    EXPECT_FALSE(movie->ReadyToPlay());
    EXPECT_FALSE(movie->IsLoaded());
    download->arrived = 16384;
    // Loaded now, but no progress is known yet: the duration stays unknown and it is not ready.
    EXPECT_FALSE(movie->ReadyToPlay());
    ASSERT_TRUE(movie->IsLoaded());
    EXPECT_EQ(-1.0f, movie->GetMovieDuration());

    download->progress = 0.5f;
    const int bitrate = movie->GetMoviePlayback().GetMovieBitrate();
    ASSERT_GT(bitrate, 500000); // the Theora default plus the Vorbis nominal rate
    const float expected = float(double(uint64_t(16384.0 / 0.5)) / (double(bitrate) * 0.125));
    download->eta = 1.1 * expected + 0.01;
    EXPECT_FALSE(movie->ReadyToPlay());
    EXPECT_FLOAT_EQ(expected, movie->GetMovieDuration());
    download->progress = 0.9f; // estimated once: a later progress changes nothing
    download->eta = 1.1 * expected - 0.01;
    EXPECT_TRUE(movie->ReadyToPlay());
    EXPECT_FLOAT_EQ(expected, movie->GetMovieDuration());

    // Played from what has arrived; it does not end while the download goes on.
    movie->Play();
    for (int i = 0; i < 60; ++i)
    {
        s_Now += 0.05;
        movie->Update();
    }
    EXPECT_TRUE(movie->IsPlaying());
    EXPECT_EQ(2u, movie->GetMoviePlayback().GetShownFrameCount());
    download->arrived = download->bytes.size();
    for (int i = 0; i < 200 && movie->IsPlaying(); ++i)
    {
        s_Now += 0.05;
        movie->Update();
    }
    EXPECT_FALSE(movie->IsPlaying());
    download->Release(); // the texture holds its own reference until it goes
}
} // namespace
