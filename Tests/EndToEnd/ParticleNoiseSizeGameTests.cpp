// The noise and size game through the headless player at frames of 0.02 s, twice: its script makes
// a system whose particles grow and shrink over their life and by their speed in straight lines, and
// one stirred by a noise field, and logs what it reads of every particle on frames 15 and 30. The
// sized particles stand where their velocity took them and are as large as the curves say (the
// curves' closed forms), the stirred ones have left their lines and stand where the same system
// made and updated in this process puts them, both runs log the same bits, the preview texture is
// drawn, and a quality out of range asked every frame is said once.
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/SampleGameHeadless.h"

namespace noisesizegame
{
struct LoggedParticle
{
    std::string system;
    int frame = 0, index = 0;
    float at[3] = {}, velocity[3] = {}, size[3] = {};
    float life = 0, startLifetime = 0, startSize = 0, one = 0;
};

std::vector<LoggedParticle> ParseParticles(const std::string& log)
{
    const std::string f = "(-?[0-9.Ee+-]+)";
    const std::regex line("NoiseSize (\\w+) frame ([0-9]+) particle ([0-9]+) seed [0-9]+ at " + f + " " + f + " " + f +
                          " velocity " + f + " " + f + " " + f + " life " + f + " of " + f + " size " + f + " " + f +
                          " " + f + " start " + f + " one " + f + "\n");
    std::vector<LoggedParticle> out;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        const std::smatch& m = *it;
        LoggedParticle p;
        p.system = m[1];
        p.frame = std::stoi(m[2]);
        p.index = std::stoi(m[3]);
        for (int c = 0; c < 3; ++c)
        {
            p.at[c] = std::stof(m[4 + c]);
            p.velocity[c] = std::stof(m[7 + c]);
            p.size[c] = std::stof(m[12 + c]);
        }
        p.life = std::stof(m[10]);
        p.startLifetime = std::stof(m[11]);
        p.startSize = std::stof(m[15]);
        p.one = std::stof(m[16]);
        out.push_back(p);
    }
    return out;
}

// A curve through keys of no slope: between two keys, the smooth step of their values.
double FlatKeys(const std::vector<std::pair<double, double>>& keys, double t)
{
    if (t <= keys.front().first)
        return keys.front().second;
    for (size_t k = 1; k < keys.size(); ++k)
        if (t <= keys[k].first)
        {
            const double s = (t - keys[k - 1].first) / (keys[k].first - keys[k - 1].first);
            return keys[k - 1].second + (keys[k].second - keys[k - 1].second) * s * s * (3.0 - 2.0 * s);
        }
    return keys.back().second;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Every line the game's script logged, in order.
std::string GameLines(const std::string& log)
{
    std::string out;
    const std::regex line("NoiseSize [^\n]*\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        out += it->str();
    return out;
}

constexpr int kCount = 8;

// A stirred particle's place and velocity after some number of updates.
struct SteppedParticle
{
    float at[3];
    float velocity[3];
};

// The game's Stirred system made here as its script makes it (the same settings, the same eight
// emitted particles) and updated steps times at the player's frame step: what each particle holds
// after every update, [update][particle].
std::vector<std::vector<SteppedParticle>> StirInProcess(int steps)
{
    std::vector<std::vector<SteppedParticle>> out;
    MessageHandler::Get().ResolveCallbacks();
    Object* savedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    auto* time =
        static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    const bool ownJobs = !JobQueueCreated();
    if (ownJobs)
        CreateJobSystem();
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(true);
    const double savedStep = TimeManager::GetFrameStep();
    TimeManager::SetFrameStep(0.02);
    time->ResetTime(true);
    GameObject& go = CreateGameObject("Stirred", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
    system.Stop(kStopEmittingAndClear);
    system.SetAutoRandomSeed(false);
    system.SetRandomSeed(4321);
    system.GetEmissionModule().enabled = false;
    system.GetShapeModule().enabled = false;
    system.SetGravityModifier(0.0F);
    NoiseModule& noise = system.GetNoiseModule();
    noise.enabled = true;
    noise.quality = 2;
    noise.strength.minMaxState = kMMCScalar;
    noise.strength.scalar = 1.5F;
    noise.frequency = 0.8F;
    noise.octaves = 2;
    noise.damping = false;
    noise.scrollSpeed.minMaxState = kMMCScalar;
    noise.scrollSpeed.scalar = 0.3F;
    system.GetStateForWrite().settingsDirty = true;
    system.Play(true);
    for (int i = 0; i < kCount; ++i)
    {
        ParticleSystemEmitParams given = {};
        given.particle.position = Vector3f(0.5F * float(i) - 2.0F, 0.0F, 0.0F);
        given.particle.velocity = Vector3f(0.0F, 0.5F * float(i), 0.25F);
        const float size = 0.5F + 0.125F * float(i);
        given.particle.size = Vector3f(size, size, size);
        given.particle.startLifetime = given.particle.lifetime = 2.0F + 0.25F * float(i);
        given.particle.randomSeed = uint32_t(100 + 17 * i);
        given.positionSet = given.velocitySet = given.startSizeSet = given.startLifetimeSet = given.randomSeedSet = 1;
        system.EmitParticlesExternal(given, 1);
    }
    for (int step = 0; step < steps; ++step)
    {
        time->Update();
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
        ParticleSystem::SyncJobs(true);
        const ParticleSystemParticles& p = system.GetParticles();
        std::vector<SteppedParticle> now(system.GetParticleCount());
        for (size_t i = 0; i < now.size(); ++i)
            for (int c = 0; c < 3; ++c)
            {
                now[i].at[c] = p.Float(kParticlePositionX + c)[i];
                now[i].velocity[c] = p.Float(kParticleVelocityX + c)[i];
            }
        out.push_back(now);
    }
    DestroyObjectHighLevel(&go);
    TimeManager::SetFrameStep(savedStep);
    SetIsWorldPlaying(wasPlaying);
    if (ownJobs)
        DestroyJobSystem();
    SetManagerPtrInContext(ManagerContext::kTimeManager, savedTime);
    DestroySingleObject(time);
    return out;
}

class ParticleNoiseSizeGame : public SampleGameHeadless
{
protected:
    std::string Play()
    {
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "40"});
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result.output + result.errors;
    }
};

TEST_F(ParticleNoiseSizeGame, SizesFollowTheCurvesNoiseStirsAndTwoRunsAgree)
{
    WriteGame({{"NoiseSizeGame", {"ParticleNoiseSizeGame"}}});
    const std::string log = Play();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
    const std::vector<LoggedParticle> particles = ParseParticles(log);
    ASSERT_EQ(size_t(2 * 2 * kCount), particles.size()) << log;

    const std::vector<std::pair<double, double>> hump = {{0.0, 0.2}, {0.37, 1.7}, {1.0, 0.1}};
    const std::vector<std::pair<double, double>> ramp = {{0.0, 0.5}, {1.0, 1.5}};
    int sized = 0, stirred = 0;
    for (const LoggedParticle& p : particles)
    {
        SCOPED_TRACE(p.system + " frame " + std::to_string(p.frame) + " particle " + std::to_string(p.index));
        const int i = p.index;
        const double start[3] = {0.5 * i - 2.0, 0.0, 0.0};
        const double velocity[3] = {0.0, 0.5 * i, 0.25};
        const double age = double(p.startLifetime) - double(p.life);
        EXPECT_NEAR(2.0 + 0.25 * i, p.startLifetime, 1e-6);
        // Frame F's script reads after the updates of frames 1 to F - 1.
        EXPECT_NEAR(0.02 * (p.frame - 1), age, 1e-5);
        // The script's particles keep the velocity it gave them: noise moves them through their
        // animated velocity only.
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(float(velocity[c]), p.velocity[c]) << c;
        double offLine = 0.0;
        for (int c = 0; c < 3; ++c)
            offLine = std::max(offLine, std::fabs(double(p.at[c]) - (start[c] + velocity[c] * age)));
        // One size without 3D sizes: the three axes and the one-axis call agree.
        EXPECT_EQ(p.size[0], p.size[1]);
        EXPECT_EQ(p.size[0], p.size[2]);
        EXPECT_EQ(p.size[0], p.one);
        if (p.system == "Sized")
        {
            ++sized;
            EXPECT_LT(offLine, 1e-4) << "a straight line";
            const double speed = std::sqrt(velocity[1] * velocity[1] + velocity[2] * velocity[2]);
            const double u = std::clamp((speed - 0.5) / 2.5, 0.0, 1.0);
            const double expected =
                (0.5 + 0.125 * i) * FlatKeys(hump, age / double(p.startLifetime)) * 2.0 * FlatKeys(ramp, u);
            EXPECT_NEAR(expected, p.size[0], 2e-5 * std::max(1.0, expected));
        }
        else
        {
            ++stirred;
            EXPECT_EQ("Stirred", p.system);
            EXPECT_EQ(float(0.5 + 0.125 * i), p.size[0]) << "no size module";
            // The field has pushed every particle off its line by frame 30.
            if (p.frame == 30)
            {
                EXPECT_GT(offLine, 1e-3);
            }
        }
    }
    EXPECT_EQ(2 * kCount, sized);
    EXPECT_EQ(2 * kCount, stirred);

    EXPECT_EQ(1u, Count(log, "NoiseSize preview drawn 32 x 32\n")) << log;
    // Asked every frame from 31 to 40 and met by every update: said once.
    EXPECT_EQ(1u, Count(log, "Unexpected number of dimensions passed to particle noise")) << log;

    // The stirred system made and updated here stands where the player's does, to the bit: the
    // script emits in Start on frame 1 and reads on frame F before that frame's update, after F - 1.
    const std::vector<std::vector<SteppedParticle>> here = StirInProcess(30);
    int compared = 0;
    for (const LoggedParticle& p : particles)
    {
        if (p.system != "Stirred")
            continue;
        SCOPED_TRACE("frame " + std::to_string(p.frame) + " particle " + std::to_string(p.index));
        const std::vector<SteppedParticle>& updated = here[size_t(p.frame - 2)];
        ASSERT_EQ(size_t(kCount), updated.size());
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(updated[size_t(p.index)].at[c], p.at[c]) << c;
            EXPECT_EQ(updated[size_t(p.index)].velocity[c], p.velocity[c]) << c;
        }
        ++compared;
    }
    EXPECT_EQ(2 * kCount, compared);

    // A second run logs the same bits.
    const std::string again = Play();
    EXPECT_EQ(GameLines(log), GameLines(again));
}
} // namespace noisesizegame
