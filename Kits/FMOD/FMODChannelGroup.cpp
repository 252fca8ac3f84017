/*
 * Implements the group node of the mixing tree: its level, pitch and pause settings, its chain of
 * units and a ring of recently mixed sound. The tree exists only as parent pointers, so finding
 * children means scanning the system's flat lists of channels and groups. Remember writes each
 * mixed block into the ring; getWaveData and getSpectrum lengthen the ring with KeepAllWaveData
 * and then read it through LastOf. Those three helpers take no lock themselves, while the public
 * calls hold the system's recursive mutex.
 */
#include "Kits/FMOD/FMODSystem.h"

#include <algorithm>
#include <cmath>

#include "Kits/FMOD/FMODInternal.h"
#include "Kits/FMOD/FMODSpectrum.h"

namespace FMOD
{
FMOD_RESULT ChannelGroup::addDSP(DSP* dsp)
{
    KIT_OBJECT_LOCK();
    if (dsp == nullptr || dsp->m_System != m_System || dsp->m_Role != DSP::Role::Plain)
        return FMOD_ERR_INVALID_PARAM;
    // Leaving the old chain first keeps a unit from standing in two chains; remove() locks the
    // mutex again, which a recursive one allows. Adding a unit that is already here moves it to
    // the end.
    dsp->remove();
    // List order is signal order: m_Unit feeds the front and the back is the head that getDSPHead
    // reports.
    m_DSPs.push_back(dsp);
    dsp->m_Group = this;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumDSPs(int* count) const
{
    KIT_OBJECT_LOCK();
    return Answer(count, int(m_DSPs.size()));
}

FMOD_RESULT ChannelGroup::release()
{
    System* system = m_System;
    if (system == nullptr || this == system->m_Master)
        return FMOD_ERR_INVALID_HANDLE;
    // The guard refers to the system's mutex and not to this object, so it can still unlock after
    // the delete below.
    std::lock_guard<std::recursive_mutex> lock(system->m_Mutex);
    // What hung below it moves to its parent.
    for (std::vector<Channel*>* list : {&system->m_Channels, &system->m_Retired})
        for (Channel* channel : *list)
            if (channel->m_Group == this)
                channel->m_Group = m_Parent;
    for (ChannelGroup* group : system->m_Groups)
        if (group->m_Parent == this)
            group->m_Parent = m_Parent;
    // The units outlive the group: they are only detached, and stay in the system's list until
    // their own release.
    for (DSP* dsp : m_DSPs)
        dsp->m_Group = nullptr;
    // Each parallel input was counted in its source's m_Readers, so the counts are given back
    // before the group goes.
    for (const std::unique_ptr<DSP::Parallel>& parallel : m_Unit.m_Parallel)
        if (parallel->from != nullptr)
            --parallel->from->m_Readers;
    system->m_Groups.erase(std::remove(system->m_Groups.begin(), system->m_Groups.end(), this), system->m_Groups.end());
    delete this;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    KIT_OBJECT_LOCK();
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    // A negative volume is stored as 0 and not refused, and there is no upper limit: -0.5 becomes
    // 0, 2 stays 2. setAudibilityFactor does the same, while setPitch refuses 0 and below.
    m_Volume = std::max(0.0f, volume);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    KIT_OBJECT_LOCK();
    m_Mute = mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getMute(bool* mute) const
{
    KIT_OBJECT_LOCK();
    return Answer(mute, m_Mute);
}

FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    KIT_OBJECT_LOCK();
    if (!std::isfinite(pitch) || pitch <= 0)
        return FMOD_ERR_INVALID_PARAM;
    m_Pitch = pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPitch(float* pitch) const
{
    KIT_OBJECT_LOCK();
    return Answer(pitch, m_Pitch);
}

FMOD_RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    KIT_OBJECT_LOCK();
    if (!std::isfinite(factor))
        return FMOD_ERR_INVALID_PARAM;
    m_AudibilityFactor = std::max(0.0f, factor);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getAudibilityFactor(float* factor) const
{
    KIT_OBJECT_LOCK();
    return Answer(factor, m_AudibilityFactor);
}

FMOD_RESULT ChannelGroup::getVolume(float* volume) const
{
    KIT_OBJECT_LOCK();
    return Answer(volume, m_Volume);
}

FMOD_RESULT ChannelGroup::setPaused(bool paused)
{
    KIT_OBJECT_LOCK();
    m_Paused = paused;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPaused(bool* paused) const
{
    KIT_OBJECT_LOCK();
    return Answer(paused, m_Paused);
}

void ChannelGroup::Remember(uint32_t frames)
{
    // Kept from the first mix, so that a script's first request hears what was just played.
    if (m_History.empty())
        m_History.assign(size_t(kFirstKeptFrames) * 2, 0.0f);
    // The ring keeps the sound after the group's volume, and silence while it is paused.
    const float volume = m_Paused ? 0.0f : m_Volume;
    // Samples are interleaved stereo, so the ring holds half as many frames as floats. m_HistoryAt
    // counts frames and marks the next one to write, which is also the oldest kept.
    const size_t ring = m_History.size() / 2;
    // Of a block longer than the ring only its last ring's worth stays.
    const size_t skipped = frames > ring ? frames - ring : 0;
    // With a ring of 8, m_HistoryAt 3 and a block of 10, 2 frames are skipped and writing starts
    // at 5: 3 frames reach the ring's end, 5 more go in from 0, and m_HistoryAt ends at 5.
    m_HistoryAt = (m_HistoryAt + skipped) % ring;
    const float* from = m_Mix.data() + 2 * skipped;
    for (size_t left = frames - skipped; left > 0;)
    {
        const size_t count = std::min(left, ring - m_HistoryAt);
        float* to = m_History.data() + 2 * m_HistoryAt;
        for (size_t i = 0; i < 2 * count; ++i)
            to[i] = from[i] * volume;
        from += 2 * count;
        left -= count;
        m_HistoryAt = (m_HistoryAt + count) % ring;
    }
}

// Grows the ring to full length on the first request for wave data, so a group nobody asks about
// keeps only the short one. Later calls return at once.
void ChannelGroup::KeepAllWaveData()
{
    const size_t ring = m_History.size() / 2;
    if (ring >= size_t(kWaveDataFrames))
        return;
    // What was kept goes to the end of the longer ring, oldest first; the ring is written next
    // from its start.
    std::vector<float> all(size_t(kWaveDataFrames) * 2, 0.0f);
    float* to = all.data() + 2 * (size_t(kWaveDataFrames) - ring);
    // A ring of 4 with m_HistoryAt 1 is copied as frames 1, 2, 3, 0. The part before them stays
    // silent.
    to = std::copy(m_History.begin() + long(2 * m_HistoryAt), m_History.end(), to);
    std::copy(m_History.begin(), m_History.begin() + long(2 * m_HistoryAt), to);
    m_History.swap(all);
    m_HistoryAt = 0;
}

// Needs a ring at least count frames long and a channel of 0 or 1; the callers check their
// arguments and call KeepAllWaveData first.
void ChannelGroup::LastOf(int channel, int count, float* out) const
{
    // Oldest first: from where the ring's last count frames begin to its end, then from its start.
    const size_t ring = m_History.size() / 2;
    // Adding ring before subtracting keeps the unsigned sum from wrapping below zero. With ring 8,
    // m_HistoryAt 2 and count 5, start is 5 and first is 3: frames 5, 6, 7, then 0, 1.
    const size_t start = (m_HistoryAt + ring - size_t(count)) % ring;
    const size_t first = std::min(size_t(count), ring - start);
    const float* history = m_History.data() + size_t(channel);
    for (size_t i = 0; i < first; ++i)
        out[i] = history[2 * (start + i)];
    for (size_t i = first; i < size_t(count); ++i)
        out[i] = history[2 * (i - first)];
}

FMOD_RESULT ChannelGroup::getWaveData(float* wavearray, int numvalues, int channeloffset)
{
    KIT_OBJECT_LOCK();
    if (wavearray == nullptr || numvalues <= 0 || numvalues > kWaveDataFrames || channeloffset < 0 || channeloffset > 1)
        return FMOD_ERR_INVALID_PARAM;
    KeepAllWaveData();
    LastOf(channeloffset, numvalues, wavearray);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getSpectrum(float* spectrumarray, int numvalues, int channeloffset,
                                      FMOD_DSP_FFT_WINDOW windowtype)
{
    KIT_OBJECT_LOCK();
    // Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, but 96 & 95 is
    // 64.
    const bool powerOfTwo = numvalues > 0 && (numvalues & (numvalues - 1)) == 0;
    if (spectrumarray == nullptr || !powerOfTwo || numvalues < 64 || numvalues > 8192 || channeloffset < 0 ||
        channeloffset > 1 || int(windowtype) < 0 || windowtype >= FMOD_DSP_FFT_WINDOW_MAX)
        return FMOD_ERR_INVALID_PARAM;
    KeepAllWaveData();
    // One Spectrum serves all groups of the system, made at the first request; its input buffer is
    // shared, so the lock must be held until Transform is done.
    if (m_System->m_Spectrum == nullptr)
        m_System->m_Spectrum = std::make_unique<Spectrum>();
    float* input = m_System->m_Spectrum->Input(numvalues);
    if (input == nullptr)
        return FMOD_ERR_MEMORY;
    // The transform takes two samples for each value it returns: 1024 values use the last 2048
    // samples.
    LastOf(channeloffset, numvalues * 2, input);
    m_System->m_Spectrum->Transform(numvalues, windowtype, spectrumarray);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    KIT_OBJECT_LOCK();
    if (group == nullptr || group == m_System->m_Master)
        return FMOD_ERR_INVALID_PARAM;
    // No cycles: this group may not hang below the one being added.
    for (const ChannelGroup* at = this; at != nullptr; at = at->m_Parent)
        if (at == group)
            return FMOD_ERR_INVALID_PARAM;
    // This assignment is the whole move, since no parent keeps a list of its children.
    group->m_Parent = this;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group) const
{
    KIT_OBJECT_LOCK();
    return Answer(group, m_Parent);
}

FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp) const
{
    KIT_OBJECT_LOCK();
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = m_DSPs.empty() ? nullptr : m_DSPs.back();
    // An empty chain gives null together with the error; the group's own unit is not offered as a
    // head.
    return m_DSPs.empty() ? FMOD_ERR_DSP_NOTFOUND : FMOD_OK;
}

namespace
{
// The n-th element of list that pick takes, or null.
template<class T, class Pick>
T* NthOf(const std::vector<T*>& list, int index, Pick pick)
{
    // index drops only on picked items. A negative one never reaches 0, so it ends in null like
    // one past the end.
    for (T* item : list)
        if (pick(item) && index-- == 0)
            return item;
    return nullptr;
}
} // namespace

FMOD_RESULT ChannelGroup::getNumChannels(int* count) const
{
    // Counts only voices directly on this group; those in groups below it or in m_Retired are left
    // out.
    KIT_OBJECT_LOCK();
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *count = int(std::count_if(m_System->m_Channels.begin(), m_System->m_Channels.end(),
                               [this](const Channel* c) { return c->m_Group == this; }));
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getChannel(int index, Channel** channel) const
{
    KIT_OBJECT_LOCK();
    if (channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channel = NthOf(m_System->m_Channels, index, [this](const Channel* c) { return c->m_Group == this; });
    return *channel != nullptr ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT ChannelGroup::getNumGroups(int* count) const
{
    KIT_OBJECT_LOCK();
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *count = int(std::count_if(m_System->m_Groups.begin(), m_System->m_Groups.end(),
                               [this](const ChannelGroup* g) { return g->m_Parent == this; }));
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** group) const
{
    KIT_OBJECT_LOCK();
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = NthOf(m_System->m_Groups, index, [this](const ChannelGroup* g) { return g->m_Parent == this; });
    return *group != nullptr ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT ChannelGroup::stop()
{
    KIT_OBJECT_LOCK();
    // Walking up from each voice also catches those in nested groups. Voices are only marked as
    // not playing and stay in the list, so the loop is not disturbed.
    for (Channel* channel : m_System->m_Channels)
        for (const ChannelGroup* at = channel->m_Group; at != nullptr; at = at->m_Parent)
            if (at == this)
            {
                channel->m_Playing = false;
                break;
            }
    return FMOD_OK;
}
} // namespace FMOD
