/*
 * Pixel formats and contexts are kept as records under ids handed out from one counter, so that a
 * test can drive the MacCGL calls and then read what they did. A format from ChoosePixelFormat
 * must still be live when CreateContext uses it, and the context then holds its own copy of the
 * attribute list. A destroyed context stays in the map, so the calls that need a live one check
 * both that it is found and that its destroy count is 0. The methods that touch the records hold
 * m_Mutex while they do so.
 */
#include "Platform/MacOS/Tests/StandInCGL.h"

namespace
{
// Whether the code takes a value after it; false for a code CGL does not know (known = false).
bool TakesValue(std::uint32_t code, bool& known)
{
    known = true;
    switch (code)
    {
    case 5:  // double buffer
    case 72: // allow offline renderers
        return false;
    case 8:
    case 12:
    case 13:
    case 55:
    case 56:
    case 70:
    case 84:
    case 99:
        return true;
    default:
        known = false;
        return false;
    }
}
} // namespace

std::uint32_t StandInCGL::DisplayIDToOpenGLDisplayMask(std::uint32_t display)
{
    // Shifting a 32-bit value by 32 or more is undefined, and an id of 0 would wrap to such a
    // count, so ids outside 1 to 32 give an empty mask. Display 3 gives 0x4, display 32 gives
    // 0x80000000.
    return display >= 1 && display <= 32 ? 1u << (display - 1) : 0u;
}

// A return of 0 is not enough to go on with: the caller must also see a pixelFormat other than 0.
int StandInCGL::ChoosePixelFormat(const std::uint32_t* attributes, Object& pixelFormat, int& virtualScreens)
{
    if (onChoose)
        onChoose();
    std::lock_guard<std::mutex> lock(m_Mutex);
    pixelFormat = 0;
    virtualScreens = 0;
    std::vector<std::uint32_t> list;
    // The list is captured by reference, so the record holds what was read up to and including the
    // refused entry. {5, 7, 0} is kept as {5, 7} with the reason "unknown code 7".
    const auto refuse = [&](const std::string& why)
    {
        malformed.push_back(why);
        chosenAttributes.push_back(list);
        return kBadAttribute;
    };
    if (attributes == nullptr)
        return refuse("no list");
    bool terminated = false, sampleBuffers = false;
    int samples = 0;
    for (int i = 0; i < 64; ++i)
    {
        const std::uint32_t code = attributes[i];
        if (code == 0)
        {
            terminated = true;
            break;
        }
        list.push_back(code);
        bool known = false;
        if (!TakesValue(code, known))
        {
            if (!known)
                return refuse("unknown code " + std::to_string(code));
            continue;
        }
        // Taking the value here keeps a value of 0 from being read as the end: {8, 0, 5, 0} is
        // recorded as {8, 0, 5}.
        const std::uint32_t value = attributes[++i];
        list.push_back(value);
        if (code == 99 && value != 0x3200 && value != 0x1000)
            return refuse("unknown profile");
        if (code == 55)
            sampleBuffers = value == 1;
        if (code == 56)
            samples = int(value);
        if (code == 70 && value != 0x20400)
            return refuse("unknown renderer");
        if (code == 84 && value == 0)
            return refuse("empty display mask");
    }
    if (!terminated)
        return refuse("no terminating 0");
    // This waits for the whole list so that 55 and 56 may come in either order: {56, 4, 55, 1, 0}
    // passes, {56, 4, 0} is refused.
    if (samples != 0 && !sampleBuffers)
        return refuse("samples without sample buffers");
    chosenAttributes.push_back(list);
    // A malformed list has already returned, so it does not use up a requested failure.
    if (failChoices > 0)
    {
        --failChoices;
        return kBadAlloc;
    }
    // No renderer matches: CGL says so with no pixel format and no error.
    if (samples > maxSamples)
        return 0;
    pixelFormat = m_Next++;
    // The list stays in this map after the format is destroyed; livePixelFormats alone decides
    // whether the id may still be used.
    m_PixelFormats[pixelFormat] = list;
    livePixelFormats.insert(pixelFormat);
    virtualScreens = 1;
    return 0;
}

int StandInCGL::DestroyPixelFormat(Object pixelFormat)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (livePixelFormats.erase(pixelFormat) == 0)
        return kBadPixelFormat;
    ++pixelFormatDestroys;
    // The requested failure comes after the erase: the format is gone all the same, and a second
    // try gets kBadPixelFormat.
    if (failPixelFormatDestroys > 0)
    {
        --failPixelFormatDestroys;
        return kBadAlloc;
    }
    return 0;
}

int StandInCGL::CreateContext(Object pixelFormat, Object share, Object& context)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    context = 0;
    if (livePixelFormats.count(pixelFormat) == 0)
        return kBadPixelFormat;
    int shareGroup = 0;
    if (share != 0)
    {
        const auto found = contexts.find(share);
        if (found == contexts.end() || found->second.destroys != 0)
            return kBadContext;
        // Taking the group and not the id of the share context makes sharing carry on down a
        // chain. If A is in group 1, B made with A and C made with B are in group 1 too, while a
        // context made without a share opens the next group.
        shareGroup = found->second.shareGroup;
    }
    // Bad arguments are refused before this, so they leave the count alone. A failure here leaves
    // context at 0 and uses no id.
    if (failCreations > 0)
    {
        --failCreations;
        return kBadAlloc;
    }
    context = m_Next++;
    Context& made = contexts[context];
    made.pixelFormat = pixelFormat;
    made.share = share;
    made.shareGroup = shareGroup != 0 ? shareGroup : m_NextShareGroup++;
    made.attributes = m_PixelFormats[pixelFormat];
    return 0;
}

int StandInCGL::DestroyContext(Object context)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = contexts.find(context);
    if (found == contexts.end())
        return kBadContext;
    // A second destroy is counted so that tests see it; CGL would crash.
    ++found->second.destroys;
    if (found->second.destroys > 1)
        return kBadContext;
    // The context may be current on threads other than the one destroying it, so each thread's
    // entry is looked at.
    for (auto& [thread, current] : m_Current)
        if (current == context)
            current = 0;
    // The destroy is already counted, so the context is dead even when this reports a failure, and
    // a retry counts as a second destroy.
    if (failContextDestroys > 0)
    {
        --failContextDestroys;
        return kBadAlloc;
    }
    return 0;
}

const char* StandInCGL::GetErrorString(int error)
{
    switch (error)
    {
    case 0:
        return "no error";
    case kBadAttribute:
        return "invalid pixel format attribute";
    case kBadPixelFormat:
        return "invalid pixel format";
    case kBadContext:
        return "invalid context";
    case kBadMatch:
        return "invalid share context";
    case kBadAlloc:
        return "invalid memory allocation";
    default:
        return "unknown error";
    }
}

int StandInCGL::SetCurrentContext(Object context)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // 0 skips the check because it means no current context for this thread.
    if (context != 0)
    {
        const auto found = contexts.find(context);
        if (found == contexts.end() || found->second.destroys != 0)
            return kBadContext;
    }
    m_Current[std::this_thread::get_id()] = context;
    return 0;
}

MacCGL::Object StandInCGL::GetCurrentContext()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = m_Current.find(std::this_thread::get_id());
    return found != m_Current.end() ? found->second : 0;
}

int StandInCGL::SetSwapInterval(Object context, int interval)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = contexts.find(context);
    if (found == contexts.end() || found->second.destroys != 0)
        return kBadContext;
    found->second.swapInterval = interval;
    // The record keeps just the last interval, this list the whole sequence of accepted calls.
    swapIntervals.emplace_back(context, interval);
    return 0;
}

int StandInCGL::FlushDrawable(Object context)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = contexts.find(context);
    if (found == contexts.end() || found->second.destroys != 0)
        return kBadContext;
    ++found->second.presents;
    return 0;
}

int StandInCGL::SetSurfaceBackingSize(Object context, int width, int height)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = contexts.find(context);
    if (found == contexts.end() || found->second.destroys != 0)
        return kBadContext;
    found->second.backingWidth = width;
    found->second.backingHeight = height;
    return 0;
}

int StandInCGL::SetFullScreenOnDisplay(Object context, std::uint32_t displayMask)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = contexts.find(context);
    if (found == contexts.end() || found->second.destroys != 0)
        return kBadContext;
    // A failed attempt adds nothing to fullScreens.
    if (failFullScreens > 0)
    {
        --failFullScreens;
        return kBadAlloc;
    }
    fullScreens.emplace_back(context, displayMask);
    return 0;
}

int StandInCGL::ClearDrawable(Object context)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = contexts.find(context);
    if (found == contexts.end() || found->second.destroys != 0)
        return kBadContext;
    if (failDrawableClears > 0)
    {
        --failDrawableClears;
        return kBadAlloc;
    }
    ++found->second.drawableClears;
    return 0;
}

bool StandInCGL::IsLive(Object context) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = contexts.find(context);
    return found != contexts.end() && found->second.destroys == 0;
}

int StandInCGL::LiveContextCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int live = 0;
    // The size of the map would count destroyed contexts as well.
    for (const auto& [id, context] : contexts)
        live += context.destroys == 0 ? 1 : 0;
    return live;
}

MacCGL::Object StandInCGL::CurrentOn(std::thread::id thread) const
{
    // The thread is a parameter so that a test can look at another thread's current context from
    // its own.
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = m_Current.find(thread);
    return found != m_Current.end() ? found->second : 0;
}
