/*
 * Implements the units of the mixing graph: parameter calls go to the callbacks in m_Description,
 * and the other calls report or change how units are wired. The main path is not stored as
 * connections: a unit reads the one before it in its group's chain, and the first reads the
 * group's own unit. Only extra inputs are stored, in m_Parallel, and each is counted in m_Readers
 * of its source, so adding and dropping must keep that count in step. Wiring is read and changed
 * under the system's mutex, while the callbacks are called without taking it here.
 */
#include "Kits/FMOD/FMODSystem.h"

#include <algorithm>
#include <cstring>

#include "Kits/FMOD/FMODInternal.h"

namespace FMOD
{
FMOD_RESULT DSP::release()
{
    System* system = m_System;
    if (system == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (m_Role != Role::Plain)
        return FMOD_ERR_INVALID_PARAM;
    {
        std::lock_guard<std::recursive_mutex> lock(system->m_Mutex);
        // Chain, voices and the system's list give the unit up under one lock, so another thread
        // holding the mutex never finds it half removed.
        remove();
        system->DisconnectReader(this);
        // Voices playing it end with it.
        for (Channel* channel : system->m_Channels)
            if (channel->m_DSP == this)
            {
                channel->m_DSP = nullptr;
                channel->m_Playing = false;
            }
        system->m_DSPs.erase(std::remove(system->m_DSPs.begin(), system->m_DSPs.end(), this), system->m_DSPs.end());
    }
    // Out of the mixer's reach now: its release runs without the lock.
    if (m_Description.release != nullptr)
        m_Description.release(&m_State);
    delete this;
    return FMOD_OK;
}

FMOD_RESULT DSP::reset()
{
    // A callback the description leaves out counts as success, here and in setPosition and
    // setParameter.
    return m_Description.reset != nullptr ? m_Description.reset(&m_State) : FMOD_OK;
}

FMOD_RESULT DSP::setPosition(unsigned int position)
{
    return m_Description.setposition != nullptr ? m_Description.setposition(&m_State, position) : FMOD_OK;
}

FMOD_RESULT DSP::setParameter(int index, float value)
{
    if (index < 0 || index >= m_Description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    // Subnormal values are refused along with NaN and infinity, so 1e-40 fails while 0 passes.
    if (!std::isfinite(value) || std::fpclassify(value) == FP_SUBNORMAL)
        return FMOD_ERR_INVALID_FLOAT;
    const FMOD_DSP_PARAMETERDESC& described = m_Description.paramdesc[index];
    // Both ends are allowed and nothing is clamped: in a range of 0 to 1, 1.5 is refused and the
    // callback is not called.
    if (!(value >= described.min && value <= described.max))
        return FMOD_ERR_INVALID_PARAM;
    return m_Description.setparameter != nullptr ? m_Description.setparameter(&m_State, index, value) : FMOD_OK;
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    if (index < 0 || index >= m_Description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    // Without a callback this succeeds and leaves the caller's value and text untouched.
    if (m_Description.getparameter == nullptr)
        return FMOD_OK;
    // The callback writes up to 16 characters and the end; the caller's buffer may be shorter.
    char text[17] = {};
    const FMOD_RESULT result = m_Description.getparameter(&m_State, index, value, valuestr != nullptr ? text : nullptr);
    if (valuestr != nullptr && valuestrlen > 0)
    {
        // One byte is kept for the end: a buffer of 8 gets at most 7 characters. text is
        // zero-filled and one longer than the callback's 16, so it always ends.
        const size_t length = std::min(strnlen(text, 16), size_t(valuestrlen - 1));
        memcpy(valuestr, text, length);
        valuestr[length] = '\0';
    }
    return result;
}

FMOD_RESULT DSP::getNumParameters(int* count) const
{
    return Answer(count, m_Description.numparameters);
}

FMOD_RESULT DSP::getParameterInfo(int index, FMOD_DSP_PARAMETERDESC* description) const
{
    if (description == nullptr || index < 0 || index >= m_Description.numparameters ||
        m_Description.paramdesc == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *description = m_Description.paramdesc[index];
    return FMOD_OK;
}

// Ends the parallel inputs and gives back their reader counts. Must run with the lock held and
// before m_Group is cleared, because a null source is counted on the group.
void DSP::DropInputs()
{
    for (const std::unique_ptr<Parallel>& parallel : m_Parallel)
        if (parallel->from != nullptr)
            --parallel->from->m_Readers;
        else if (m_Group != nullptr)
            --m_Group->m_Readers;
    m_Parallel.clear();
}

FMOD_RESULT DSP::remove()
{
    KIT_OBJECT_LOCK();
    // Its parallel connections end, both those it reads and those that read it.
    DropInputs();
    if (m_Group != nullptr)
    {
        // Plain sources are accepted only from the same chain, so searching this chain finds the
        // parallel connections reading this unit. Its own list is already empty here.
        for (DSP* other : m_Group->m_DSPs)
        {
            const size_t before = other->m_Parallel.size();
            std::erase_if(other->m_Parallel, [this](const std::unique_ptr<Parallel>& p) { return p->from == this; });
            // The change in size is the number of connections that ended: from 3 to 1 lowers the
            // count by 2.
            m_Readers -= int(before - other->m_Parallel.size());
        }
        m_Group->m_DSPs.erase(std::remove(m_Group->m_DSPs.begin(), m_Group->m_DSPs.end(), this), m_Group->m_DSPs.end());
    }
    m_Group = nullptr;
    return FMOD_OK;
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    KIT_OBJECT_LOCK();
    m_Bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass) const
{
    KIT_OBJECT_LOCK();
    return Answer(bypass, m_Bypass);
}

FMOD_RESULT DSP::setActive(bool active)
{
    KIT_OBJECT_LOCK();
    m_Active = active;
    return FMOD_OK;
}

FMOD_RESULT DSP::getActive(bool* active) const
{
    KIT_OBJECT_LOCK();
    return Answer(active, m_Active);
}

FMOD_RESULT DSP::getNumInputs(int* count) const
{
    KIT_OBJECT_LOCK();
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    int below = 0;
    // A group's own unit has one input for each direct child group; voices are not counted. A
    // chain unit or the output has one main input, so a chain unit with two parallel ones answers
    // 3.
    if (m_Role == Role::GroupMix)
        for (const ChannelGroup* group : m_System->m_Groups)
            below += group->m_Parent == m_MixOf ? 1 : 0;
    else if (m_Role == Role::Output || m_Group != nullptr)
        below = 1;
    *count = below + int(m_Parallel.size());
    return FMOD_OK;
}

FMOD_RESULT DSP::getInput(int index, DSP** input, DSPConnection** connection)
{
    KIT_OBJECT_LOCK();
    if (index < 0)
        return FMOD_ERR_INVALID_PARAM;
    DSP* found = nullptr;
    // Main inputs are all answered with the unit's own m_Input as the connection; only a parallel
    // input has one of its own.
    DSPConnection* carrier = &m_Input;
    int below = 0;
    if (m_Role == Role::GroupMix)
    {
        // below goes on counting after a match, so it ends as the number of child groups. With two
        // of them, index 2 falls through to the first parallel input.
        for (ChannelGroup* group : m_System->m_Groups)
            if (group->m_Parent == m_MixOf && below++ == index)
                found = System::TopUnit(*group);
    }
    else if (m_Role == Role::Output)
    {
        below = 1;
        if (index == 0 && m_System->m_Master != nullptr)
            found = System::TopUnit(*m_System->m_Master);
    }
    else if (m_Group != nullptr || index == 0)
    {
        // A unit on no group answers for its chain input as it would on one: none.
        below = 1;
        if (index == 0 && m_Group != nullptr)
        {
            const auto at = std::find(m_Group->m_DSPs.begin(), m_Group->m_DSPs.end(), this);
            // The unit at the front of the chain has no predecessor and reads the group's own
            // unit.
            found = at != m_Group->m_DSPs.begin() && at != m_Group->m_DSPs.end() ? *(at - 1) : &m_Group->m_Unit;
        }
    }
    // A group's own unit with nothing under it answers for its first input as a chain does: none.
    if (index >= below && !(m_Role == Role::GroupMix && index == 0 && m_Parallel.empty()))
    {
        if (size_t(index - below) >= m_Parallel.size())
            return FMOD_ERR_INVALID_PARAM;
        Parallel& parallel = *m_Parallel[size_t(index - below)];
        found = parallel.from != nullptr ? parallel.from : (m_Group != nullptr ? &m_Group->m_Unit : nullptr);
        carrier = &parallel.connection;
    }
    if (input != nullptr)
        *input = found;
    if (connection != nullptr)
    {
        // A connection learns its system when it is handed out, which is what lets setMix and
        // getMix lock.
        carrier->m_System = m_System;
        *connection = carrier;
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** connection)
{
    // Only the main path is reported here; units that read this one in parallel are not.
    if (index != 0)
        return FMOD_ERR_INVALID_PARAM;
    KIT_OBJECT_LOCK();
    DSP* next = nullptr;
    ChannelGroup* const master = m_System->m_Master;
    if (m_Group != nullptr)
    {
        const auto at = std::find(m_Group->m_DSPs.begin(), m_Group->m_DSPs.end(), this);
        if (at != m_Group->m_DSPs.end() && at + 1 != m_Group->m_DSPs.end())
            next = *(at + 1);
    }
    else if (m_Role == Role::GroupMix && !m_MixOf->m_DSPs.empty())
        next = m_MixOf->m_DSPs.front();
    // The last unit of the master's path feeds the output unit, which stands in no chain and so
    // needs its own case.
    if (next == nullptr && master != nullptr && System::TopUnit(*master) == this)
        next = &m_System->m_OutputUnit;
    if (next == nullptr)
        return FMOD_ERR_DSP_NOTFOUND;
    if (output != nullptr)
        *output = next;
    if (connection != nullptr)
    {
        // The connection belongs to the receiving unit, so this is the same one its getInput(0)
        // hands out.
        next->m_Input.m_System = m_System;
        *connection = &next->m_Input;
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::addInput(DSP* input, DSPConnection** connection)
{
    KIT_OBJECT_LOCK();
    // The group's own unit is stored as null, the form DropInputs and getInput read as the group.
    if (input != nullptr && m_Group != nullptr && input == &m_Group->m_Unit)
        input = nullptr;
    // The system's reverb runs on its own, ahead of the groups: any unit the mix passes can take it.
    const bool reverb = input != nullptr && input->m_Role == Role::Reverb && input == m_System->m_Reverb;
    if (reverb)
    {
        // The reverb may feed a chain unit, a group's own unit or the output, but not a unit
        // outside the mix.
        if (m_Group == nullptr && m_Role != Role::GroupMix && m_Role != Role::Output)
            return FMOD_ERR_INVALID_PARAM;
    }
    else
    {
        if (m_Group == nullptr || input == this || (input != nullptr && input->m_Group != m_Group))
            return FMOD_ERR_INVALID_PARAM;
        const std::vector<DSP*>& chain = m_Group->m_DSPs;
        const auto self = std::find(chain.begin(), chain.end(), this);
        // The source must stand earlier in the chain, which rules out loops: in A, B, C, B can
        // take A but not C.
        if (input != nullptr && std::find(chain.begin(), self, input) == self)
            return FMOD_ERR_INVALID_PARAM;
    }
    // Held by pointer, so the connection given to the caller stays where it is when m_Parallel
    // grows.
    auto parallel = std::make_unique<Parallel>();
    parallel->from = input;
    parallel->connection.m_System = m_System;
    if (connection != nullptr)
        *connection = &parallel->connection;
    if (input != nullptr)
        ++input->m_Readers;
    else
        ++m_Group->m_Readers;
    m_Parallel.push_back(std::move(parallel));
    return FMOD_OK;
}

FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    KIT_OBJECT_LOCK();
    // Only parallel inputs end; the unit keeps its place in the chain and with it its main input.
    if (inputs)
        DropInputs();
    if (outputs)
        m_System->DisconnectReader(this);
    return FMOD_OK;
}

FMOD_RESULT DSP::getCPUUsage(unsigned short* usage) const
{
    // A single number that no other data depends on, so a relaxed read without the lock is enough.
    return Answer(usage, m_CPU.load(std::memory_order_relaxed));
}

FMOD_RESULT DSP::getSystemObject(System** system) const
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = m_System;
    return m_System != nullptr ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

FMOD_RESULT DSP::getInfo(char* name, int nameLength) const
{
    if (name != nullptr && nameLength > 0)
    {
        // The name may fill its array without an end, hence the bounded length. A nameLength of 5
        // gives at most 4 characters.
        const size_t length = std::min(strnlen(m_Description.name, sizeof(m_Description.name)), size_t(nameLength - 1));
        memcpy(name, m_Description.name, length);
        name[length] = '\0';
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::setUserData(void* data)
{
    if (m_System == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Pairs with the acquire load in getUserData: a thread that reads the pointer also sees what
    // was written behind it before this call.
    m_UserData.store(data, std::memory_order_release);
    return FMOD_OK;
}

FMOD_RESULT DSP::getUserData(void** data) const
{
    if (m_System == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    return Answer(data, m_UserData.load(std::memory_order_acquire));
}
} // namespace FMOD
