#include "Kits/FMOD/FMODSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "Kits/FMOD/FMODFiniteSamples.h"
#include "Kits/FMOD/FMODInternal.h"
#include "Kits/FMOD/FMODOutput.h"
#include "Kits/FMOD/FMODStream.h"

namespace FMOD
{
namespace
{
// Where a voice is after the mixer moved it by frames of steps without mixing it.
// Returns false when it ran past its end (not looping).
// Brings a position that has left the voice's frames back in: past the end (forwards) or before
// the first frame (backwards) a looping voice wraps within its loop; false when the voice ends.
inline bool Rewrap(double& position, bool loop, uint32_t loopStart, uint32_t end)
{
    const double first = loop ? double(loopStart) : 0.0;
    if (position < double(end) && position >= first)
        return true;
    if (!loop || end <= loopStart)
        return false;
    const double span = double(end - loopStart);
    if (position >= double(end))
        position = double(loopStart) + std::fmod(position - double(loopStart), span);
    else
    {
        position = double(end) - std::fmod(double(loopStart) - position, span);
        if (position >= double(end))
            position = double(loopStart);
    }
    return true;
}

inline bool Advance(double& position, double step, uint32_t frames, bool loop, uint32_t loopStart, uint32_t end)
{
    position += step * double(frames);
    return Rewrap(position, loop, loopStart, end);
}

// Linear interpolation between frame i and the next one of a voice, the loop start after the loop
// end, silence after the last frame.
inline float SampleAt(const Sound& sound, uint32_t frame, int channel, bool loop, uint32_t loopStart, uint32_t loopEnd)
{
    const uint32_t frames = sound.Frames();
    if (loop && frame > loopEnd)
        frame = loopStart + (frame - loopEnd - 1);
    if (frame >= frames)
        return 0;
    return sound.Samples()[size_t(frame) * size_t(sound.Channels()) + size_t(channel)];
}
} // namespace

double System::VoiceStep(const Channel& channel) const
{
    double pitch = double(channel.m_Pitch) * double(channel.m_Doppler);
    for (const ChannelGroup* at = channel.m_Group; at != nullptr; at = at->m_Parent)
        pitch *= double(at->m_Pitch);
    return double(channel.m_Sound->Frequency()) * pitch / double(m_SampleRate);
}

float System::GroupVolume(const ChannelGroup* group, bool* paused, float* audibility) const
{
    float volume = 1;
    for (const ChannelGroup* at = group; at != nullptr; at = at->m_Parent)
    {
        volume *= at->m_Volume;
        *paused = *paused || at->m_Paused;
        if (audibility != nullptr)
            *audibility *= at->m_AudibilityFactor;
    }
    return volume;
}

namespace
{
void AddScaled(const std::vector<float>& from, float level, float* into, size_t samples)
{
    for (size_t i = 0; i < samples && i < from.size(); ++i)
        into[i] += from[i] * level;
}
} // namespace

void System::AddParallel(const DSP& unit, float* into, size_t samples)
{
    for (const std::unique_ptr<DSP::Parallel>& parallel : unit.m_Parallel)
        if (parallel->from != nullptr)
            AddScaled(parallel->from->m_Kept, parallel->connection.m_Mix, into, samples);
}

void System::MixGroup(ChannelGroup& group, uint32_t frames, std::vector<float>& scratch)
{
    const size_t samples = size_t(frames) * 2;
    // An inactive head unit stops the group and all under it: it gives out silence.
    if (!group.m_DSPs.empty() && !group.m_DSPs.back()->m_Active)
    {
        std::fill(group.m_Mix.begin(), group.m_Mix.begin() + long(samples), 0.0f);
        group.Remember(frames);
        return;
    }
    for (ChannelGroup* child : m_Groups)
    {
        if (child->m_Parent != &group)
            continue;
        MixGroup(*child, frames, scratch);
        if (child->m_Paused || child->m_Mute)
            continue;
        for (size_t i = 0; i < samples; ++i)
            group.m_Mix[i] += child->m_Mix[i] * child->m_Volume;
    }
    AddParallel(group.m_Unit, group.m_Mix.data(), samples);
    if (group.m_Readers > 0)
        group.m_Kept.assign(group.m_Mix.begin(), group.m_Mix.begin() + long(samples));
    const double blockSeconds = double(frames) / double(std::max(m_SampleRate, 1));
    bool ranUnit = false;
    for (DSP* dsp : group.m_DSPs)
    {
        // The unit's input: the chain's mix at the connection's level, plus each parallel input's
        // output at its own.
        if (const float mix = dsp->m_Input.m_Mix; mix != 1)
            for (size_t i = 0; i < samples; ++i)
                group.m_Mix[i] *= mix;
        for (const std::unique_ptr<DSP::Parallel>& parallel : dsp->m_Parallel)
        {
            const std::vector<float>& from = parallel->from != nullptr ? parallel->from->m_Kept : group.m_Kept;
            AddScaled(from, parallel->connection.m_Mix, group.m_Mix.data(), samples);
        }
        if (dsp->m_Active && !dsp->m_Bypass && dsp->m_Description.read != nullptr)
        {
            // A unit hears no NaN or infinity (from a script's filter or voice), which its state
            // would keep for good.
            ZeroNonFiniteSamples(group.m_Mix.data(), samples);
            ranUnit = true;
            const auto started = std::chrono::steady_clock::now();
            std::fill(scratch.begin(), scratch.begin() + long(samples), 0.0f);
            if (dsp->m_Description.read(&dsp->m_State, group.m_Mix.data(), scratch.data(), frames, 2, 2) == FMOD_OK)
                std::copy(scratch.begin(), scratch.begin() + long(samples), group.m_Mix.begin());
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            dsp->m_CPU.store(uint16_t(std::min(took / blockSeconds * 10000.0, 65535.0)), std::memory_order_relaxed);
        }
        if (dsp->m_Readers > 0)
            dsp->m_Kept.assign(group.m_Mix.begin(), group.m_Mix.begin() + long(samples));
    }
    // Nor does what the group gives out, after the last (a script's filter may give NaN).
    if (ranUnit)
        ZeroNonFiniteSamples(group.m_Mix.data(), samples);
    group.Remember(frames);
}

void System::MixBlock(float* stereo, uint32_t frames)
{
    std::fill(stereo, stereo + size_t(frames) * 2, 0.0f);
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const uint64_t clock = m_Clock.load();
    // Each voice is mixed into its group's mix; the groups then sum up the tree to the master.
    const size_t samples = size_t(frames) * 2;
    m_Master->m_Mix.assign(samples, 0.0f);
    for (ChannelGroup* group : m_Groups)
        group->m_Mix.assign(samples, 0.0f);
    // The reverb hears each voice at its send level, after its own gains, before its groups'.
    const bool reverbOn = m_Reverb != nullptr && m_HeardReverb.Room > -10000;
    if (reverbOn)
        m_ReverbSend.assign(samples, 0.0f);
    for (Channel* channel : m_Channels)
    {
        if (!channel->m_Playing || (channel->m_Sound == nullptr && channel->m_DSP == nullptr))
            continue;
        bool paused = channel->m_Paused;
        GroupVolume(channel->m_Group, &paused);
        if (paused)
            continue;
        const float volume = channel->m_Volume * ReverbLevelGain(channel->m_Reverb.Direct);
        const float sendGain = reverbOn ? channel->m_Volume * ReverbLevelGain(channel->m_Reverb.Room) : 0.0f;
        const Send send = {sendGain > 0 ? m_ReverbSend.data() : nullptr, sendGain * channel->m_Gain[0],
                           sendGain * channel->m_Gain[1]};
        float* mix = (channel->m_Group != nullptr ? channel->m_Group : m_Master)->m_Mix.data();
        const float gainLeft = volume * channel->m_Gain[0];
        const float gainRight = volume * channel->m_Gain[1];
        // A delayed voice starts inside the block at its clock, or not in this block at all.
        uint32_t first = 0;
        if (channel->m_StartClock > clock)
        {
            if (channel->m_StartClock - clock >= frames)
                continue;
            first = uint32_t(channel->m_StartClock - clock);
        }
        // An end or pause clock inside the block cuts it there, to the sample (the earlier wins).
        const uint64_t blockEnd = clock + frames;
        const uint64_t endAt = channel->m_EndClock != 0 ? std::max(channel->m_EndClock, clock) : blockEnd;
        const uint64_t pauseAt = channel->m_PauseClock != 0 ? std::max(channel->m_PauseClock, clock) : blockEnd;
        const bool endsHere = endAt < blockEnd && endAt <= pauseAt;
        const bool pausesHere = pauseAt < blockEnd && pauseAt < endAt;
        uint32_t last = uint32_t(std::min({endAt, pauseAt, blockEnd}) - clock);
        last = std::max(last, first);
        if (channel->m_DSP != nullptr)
            MixUnitVoice(*channel, mix, first, last, gainLeft, gainRight, send);
        else
            MixVoice(*channel, mix, first, last, gainLeft, gainRight, send);
        if (endsHere)
            channel->m_Playing = false;
        else if (pausesHere)
        {
            channel->m_Paused = true;
            channel->m_PauseClock = 0;
        }
    }
    // The reverb runs ahead of the groups; the units it is an input of read its block.
    if (m_Reverb != nullptr)
    {
        m_Reverb->m_Kept.clear();
        if (reverbOn && m_Reverb->m_Active && !m_Reverb->m_Bypass)
        {
            ZeroNonFiniteSamples(m_ReverbSend.data(), samples);
            m_Reverb->m_Kept.assign(samples, 0.0f);
            if (m_Reverb->m_Description.read(&m_Reverb->m_State, m_ReverbSend.data(), m_Reverb->m_Kept.data(), frames,
                                             2, 2) != FMOD_OK)
                m_Reverb->m_Kept.clear();
        }
    }
    m_MixScratch.resize(samples);
    MixGroup(*m_Master, frames, m_MixScratch);
    if (!m_Master->m_Paused && !m_Master->m_Mute)
        for (size_t i = 0; i < samples; ++i)
            stereo[i] = m_Master->m_Mix[i] * m_Master->m_Volume;
    // What feeds the output beside the master group is not touched by its level.
    AddParallel(m_OutputUnit, stereo, samples);
    if (m_SpeakerMode == FMOD_SPEAKERMODE_MONO)
        for (size_t i = 0; i < samples; i += 2)
            stereo[i] = stereo[i + 1] = 0.5f * (stereo[i] + stereo[i + 1]);
    // What the output and the script's output readers are given is never NaN or infinite.
    ZeroNonFiniteSamples(stereo, samples);
    m_Clock.store(clock + frames);
}

void System::MixVoice(Channel& voice, float* mix, uint32_t first, uint32_t frames, float gainLeft, float gainRight,
                      Send send)
{
    Channel* channel = &voice;
    if (channel->m_Mute)
        gainLeft = gainRight = 0;
    if (channel->m_Mute || channel->m_Virtual)
        send.mix = nullptr;
    const Sound& sound = *channel->m_Sound;
    const bool loop = channel->m_Loop;
    const uint32_t end = loop ? sound.m_LoopEnd + 1 : sound.Frames();
    const double step = VoiceStep(*channel);
    const int channels = sound.Channels();
    double position = channel->m_Position;
    if (sound.m_Stream != nullptr)
    {
        MixStream(*channel, mix, first, frames, step, channel->m_Virtual ? 0.0f : gainLeft,
                  channel->m_Virtual ? 0.0f : gainRight, send);
        return;
    }
    if (channel->m_Virtual)
    {
        // Silent, but it keeps its place in time.
        channel->m_Playing = Advance(position, step, frames - first, loop, sound.m_LoopStart, end);
        channel->m_Position = position;
        return;
    }
    for (uint32_t i = first; i < frames; ++i)
    {
        if (!Rewrap(position, loop, sound.m_LoopStart, end))
        {
            channel->m_Playing = false;
            break;
        }
        const uint32_t index = uint32_t(position);
        const float fraction = float(position - double(index));
        float left, right;
        if (channels == 1)
        {
            const float a = SampleAt(sound, index, 0, loop, sound.m_LoopStart, sound.m_LoopEnd);
            const float b = SampleAt(sound, index + 1, 0, loop, sound.m_LoopStart, sound.m_LoopEnd);
            left = right = a + (b - a) * fraction;
        }
        else
        {
            const float a0 = SampleAt(sound, index, 0, loop, sound.m_LoopStart, sound.m_LoopEnd);
            const float b0 = SampleAt(sound, index + 1, 0, loop, sound.m_LoopStart, sound.m_LoopEnd);
            const float a1 = SampleAt(sound, index, 1, loop, sound.m_LoopStart, sound.m_LoopEnd);
            const float b1 = SampleAt(sound, index + 1, 1, loop, sound.m_LoopStart, sound.m_LoopEnd);
            left = a0 + (b0 - a0) * fraction;
            right = a1 + (b1 - a1) * fraction;
        }
        mix[2 * i] += left * gainLeft;
        mix[2 * i + 1] += right * gainRight;
        if (send.mix != nullptr)
        {
            send.mix[2 * i] += left * send.left;
            send.mix[2 * i + 1] += right * send.right;
        }
        position += step;
    }
    if (!Rewrap(position, loop, sound.m_LoopStart, end))
    {
        channel->m_Playing = false;
        position = std::max(position, 0.0);
    }
    channel->m_Position = position;
}

void System::MixUnitVoice(Channel& voice, float* mix, uint32_t first, uint32_t frames, float gainLeft, float gainRight,
                          Send send)
{
    // A virtual unit voice is not run: it has no place in time to keep.
    if (voice.m_Virtual || frames <= first)
        return;
    DSP& dsp = *voice.m_DSP;
    if (!dsp.m_Active || dsp.m_Description.read == nullptr)
        return;
    if (voice.m_Mute)
    {
        gainLeft = gainRight = 0;
        send.mix = nullptr;
    }
    const uint32_t count = frames - first;
    const size_t samples = size_t(count) * 2;
    m_UnitSilence.assign(samples, 0.0f);
    m_UnitOut.assign(samples, 0.0f);
    // A bypassed unit passes its input on: silence.
    if (dsp.m_Bypass ||
        dsp.m_Description.read(&dsp.m_State, m_UnitSilence.data(), m_UnitOut.data(), count, 2, 2) != FMOD_OK)
        return;
    float* into = mix + size_t(first) * 2;
    for (size_t i = 0; i < samples; i += 2)
    {
        into[i] += m_UnitOut[i] * gainLeft;
        into[i + 1] += m_UnitOut[i + 1] * gainRight;
    }
    if (send.mix != nullptr)
        for (size_t i = 0; i < samples; i += 2)
        {
            send.mix[size_t(first) * 2 + i] += m_UnitOut[i] * send.left;
            send.mix[size_t(first) * 2 + i + 1] += m_UnitOut[i + 1] * send.right;
        }
}

void System::MixStream(Channel& channel, float* stereo, uint32_t first, uint32_t frames, double step, float gainLeft,
                       float gainRight, Send send)
{
    // Frames before the ring's start are gone: backwards, a stream holds its place.
    if (step < 0)
        return;
    Stream& stream = *channel.m_Sound->m_Stream;
    std::lock_guard<std::mutex> lock(stream.Lock());
    const int channels = stream.Channels();
    const bool loop = channel.m_Loop;
    const uint64_t length = stream.Frames();
    double position = std::max(channel.m_Position, double(stream.Start()));
    for (uint32_t i = first; i < frames; ++i)
    {
        const uint64_t index = uint64_t(position);
        const uint64_t held = stream.Start() + stream.Count();
        if (index >= held || (!loop && index >= length))
        {
            // Past the end, or the stream thread has not caught up: silence until it has.
            if (stream.Ended() || (!loop && index >= length))
                channel.m_Playing = false;
            break;
        }
        const float fraction = float(position - double(index));
        const bool next = index + 1 < held && (loop || index + 1 < length);
        for (int side = 0; side < 2; ++side)
        {
            const int source = channels == 1 ? 0 : side;
            const float a = stream.At(index, source);
            const float b = next ? stream.At(index + 1, source) : 0.0f;
            const float value = a + (b - a) * fraction;
            stereo[2 * i + uint32_t(side)] += value * (side == 0 ? gainLeft : gainRight);
            if (send.mix != nullptr)
                send.mix[2 * i + uint32_t(side)] += value * (side == 0 ? send.left : send.right);
        }
        position += step;
    }
    channel.m_Position = position;
    stream.Consume(uint64_t(position));
}

bool System::StreamsReady(uint32_t frames)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (Channel* channel : m_Channels)
    {
        if (!channel->m_Playing || channel->m_Paused || channel->m_Sound == nullptr ||
            channel->m_Sound->m_Stream == nullptr)
            continue;
        const double step = VoiceStep(*channel);
        if (!channel->m_Sound->m_Stream->Holds(uint64_t(channel->m_Position + step * double(frames)) + 2))
            return false;
    }
    return true;
}

void* System::StreamThread(void* user)
{
    System& system = *static_cast<System*>(user);
    while (!system.m_Quit.load())
    {
        bool filled = false;
        {
            std::lock_guard<std::mutex> streams(system.m_StreamMutex);
            for (Stream* stream : system.m_Streams)
                filled = stream->Fill() || filled;
        }
        std::unique_lock<std::mutex> wake(system.m_StreamWakeMutex);
        if (filled)
            system.m_StreamFilled.notify_all();
        else
            // Nothing to decode: look again soon (voices start and seek at any time).
            system.m_StreamFilled.wait_for(wake, std::chrono::milliseconds(2));
    }
    return nullptr;
}

void* System::MixerThread(void* user)
{
    System& system = *static_cast<System*>(user);
    std::vector<float, KitAllocator<float, FMOD_MEMORY_DSP_OUTPUTBUFFER>> block(size_t(system.m_BlockFrames) * 2);
    while (!system.m_Quit.load())
    {
        // A stream behind its voice is given a little time to catch up before the block is mixed
        // without it (a device that takes blocks faster than real time would otherwise hear gaps).
        for (int wait = 0; wait < 25 && !system.m_Quit.load() && !system.StreamsReady(system.m_BlockFrames); ++wait)
        {
            std::unique_lock<std::mutex> wake(system.m_StreamWakeMutex);
            system.m_StreamFilled.wait_for(wake, std::chrono::milliseconds(2));
        }
        const auto mixBegun = std::chrono::steady_clock::now();
        system.MixBlock(block.data(), system.m_BlockFrames);
        // A block that took at least its own length to mix leaves no gap before the next: the
        // mixer would take the system's lock again at once and the game's calls waiting for it
        // would starve. Such a block is followed by a short pause, a hundredth of a block or less.
        const bool behind = std::chrono::duration<double>(std::chrono::steady_clock::now() - mixBegun).count() *
                                double(system.m_SampleRate) >=
                            double(system.m_BlockFrames);
        {
            std::lock_guard<std::mutex> lock(system.m_DeviceMutex);
            if (system.m_NextDevice != nullptr)
            {
                delete system.m_Device;
                system.m_Device = system.m_NextDevice;
                system.m_NextDevice = nullptr;
            }
        }
        if (!system.m_Device->Write(block.data(), system.m_BlockFrames))
            break;
        if (behind)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return nullptr;
}
} // namespace FMOD
