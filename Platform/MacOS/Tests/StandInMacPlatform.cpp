/*
 * Drives the Mac shell without a real window system by registering itself as the current platform
 * for as long as it lives. The run loop never sleeps: it jumps a virtual clock to the earliest
 * timer or scripted call and runs that on the calling thread. The device watch instead spans two
 * threads, with a mutex, a condition variable and three counters letting a plug wait for its own
 * rebuild. The Metal variant hands out numbered objects, and the size and format last set on a
 * layer shape its drawable textures. User defaults go to a length-prefixed text file and back.
 */
#include "Platform/MacOS/Tests/StandInMacPlatform.h"

#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Platform/MacOS/Shell/LauncherDialog.h"
#include "Platform/MacOS/Shell/MacInput.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

StandInMacPlatform::StandInMacPlatform()
{
    SetMacPlatform(this);
}

StandInMacPlatform::~StandInMacPlatform()
{
    // A device watch started over this platform ends with it.
    ::StopHIDDeviceWatch(*this);
    if (GetMacPlatform() == this)
        SetMacPlatform(nullptr);
}

std::string StandInMacPlatform::GetApplicationFolder()
{
    return DeleteLastPathNameComponent(bundlePath);
}

MacPlatform::TimerId StandInMacPlatform::AddRepeatingTimer(double interval, std::function<void()> fire)
{
    // The negated test also catches NaN, which a plain less-than would let through.
    if (!(interval >= kMinimumTimerInterval))
        interval = kMinimumTimerInterval;
    // Ids start at 1, which leaves 0 free to mean "a scripted call" in the run loop.
    const TimerId id = m_NextId++;
    m_Timers[id] = Timer{interval, m_Now + interval, std::move(fire)};
    return id;
}

void StandInMacPlatform::InvalidateTimer(TimerId timer)
{
    m_Timers.erase(timer);
}

void StandInMacPlatform::RunMainRunLoop()
{
    while (!m_Timers.empty() || !m_Scripted.empty())
    {
        // 1e300 stands for no scripted call, so any timer due earlier wins.
        double next = m_Scripted.empty() ? 1e300 : m_Scripted.begin()->first;
        TimerId due = 0;
        // The comparison is strict, so ties go to the scripted call, then to the lowest timer id.
        // With a call and a timer both at 0.5, due stays 0 and the call runs first; the timer
        // fires on the next pass.
        for (const auto& [id, timer] : m_Timers)
            if (timer.next < next)
            {
                next = timer.next;
                due = id;
            }
        // The clock stays at the last event and nothing pending is dropped, so a later run with a
        // larger runUntil carries on from here.
        if (next > runUntil)
            return;
        m_Now = next;
        if (due == 0)
        {
            // Taken out of the map before it runs, because the call may itself use At and put
            // another entry first.
            std::function<void()> call = std::move(m_Scripted.begin()->second);
            m_Scripted.erase(m_Scripted.begin());
            call();
            continue;
        }
        // A repeating timer keeps its phase: the next firing is one interval after this one.
        Timer& timer = m_Timers[due];
        // Advanced before the callback, which may invalidate this very timer and leave the
        // reference dangling. A 0.25 timer added at 1.0 fires at 1.25, then 1.5.
        timer.next += timer.interval;
        firings.push_back(m_Now);
        // A copy, so that the function outlives its timer if it erases it while running.
        std::function<void()> fire = timer.fire;
        fire();
    }
}

void StandInMacPlatform::Terminate(int status)
{
    fflush(nullptr);
    std::exit(status);
}

void StandInMacPlatform::At(double time, std::function<void()> call)
{
    // Calls given the same time run in the order they were added.
    m_Scripted.emplace(time, std::move(call));
}

std::string StandInMacPlatform::GetExecutablePath()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating null, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}

std::vector<std::string> StandInMacPlatform::GetLoadedImagePaths()
{
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name != nullptr ? info->dlpi_name : "");
            return 0;
        },
        &paths);
    // The loader names the program itself "".
    if (!paths.empty() && paths[0].empty())
        paths[0] = GetExecutablePath();
    return paths;
}

MacPlatform::MetalObject StandInMetal::Make()
{
    const MetalObject object = m_Next++;
    live[object] = 1;
    return object;
}

std::vector<MacPlatform::MetalObject> StandInMetal::CopyAllMetalDevices()
{
    std::vector<MetalObject> ids;
    // A device's id is its index plus one, keeping 0 for "none"; IsLowPowerDevice subtracts the
    // one again.
    for (size_t i = 0; i < devices.size(); ++i)
        ids.push_back(MetalObject(i + 1));
    return ids;
}

MacPlatform::MetalObject StandInMetal::CreateMetalLayer(MetalObject, double width, double height)
{
    drawableWidth = width;
    drawableHeight = height;
    return Make();
}

void StandInMetal::GetLayerDrawableSize(MetalObject, double& width, double& height)
{
    width = drawableWidth;
    height = drawableHeight;
}

void StandInMetal::ConfigureSystemLayer(MetalObject, MetalObject, int pixelFormat)
{
    ++layerConfigurations;
    lastLayerFormat = pixelFormat;
}

void StandInMetal::PresentDrawable(MetalObject drawable, metal::CommandBufferHandle buffer)
{
    ++presents;
    presented = drawable;
    presentedOn = buffer;
}

metal::TextureHandle StandInMetal::GetDrawableTexture(MetalObject)
{
    if (!giveDrawableTexture || gpu == nullptr)
        return nullptr;
    metal::TextureDescriptor desc;
    desc.width = int(drawableWidth);
    desc.height = int(drawableHeight);
    // The format comes from the last ConfigureSystemLayer, and is 0 before the first.
    desc.pixelFormat = lastLayerFormat;
    desc.usage = metal::kTextureUsageRenderTarget;
    desc.label = "drawable";
    metal::TextureHandle texture = gpu->NewTexture(desc);
    drawableTextures.push_back(texture);
    return texture;
}

void StandInMacPlatform::RunHIDDeviceWatch(std::function<void()> changed)
{
    std::unique_lock<std::mutex> lock(m_WatchMutex);
    // Rebuilds are counted as they begin too: the watch arms (and the start returns) inside the
    // first one, before it is counted as done, and a plug then must wait for a rebuild after it.
    ++m_WatchBegun;
    // Released around the callback, since BuildHIDDeviceList and the name lookups take this same
    // non-recursive mutex.
    lock.unlock();
    changed();
    lock.lock();
    ++m_WatchRebuilds;
    m_WatchChanged.notify_all();
    while (!m_WatchStop)
    {
        m_WatchChanged.wait(lock, [this] { return m_WatchStop || m_WatchPending > 0; });
        // Plugs are worked off one rebuild each, so every waiting caller's target is reached in
        // turn; a stop ends this early.
        while (m_WatchPending > 0 && !m_WatchStop)
        {
            --m_WatchPending;
            ++m_WatchBegun;
            lock.unlock();
            changed();
            lock.lock();
            ++m_WatchRebuilds;
            m_WatchChanged.notify_all();
        }
    }
    // Cleared on the way out so that the watch can be run again.
    m_WatchStop = false;
}

void StandInMacPlatform::StopHIDDeviceWatch()
{
    std::lock_guard<std::mutex> lock(m_WatchMutex);
    m_WatchStop = true;
    m_WatchChanged.notify_all();
}

void StandInMacPlatform::PlugHIDDevices(std::vector<HIDDeviceInfo> devices)
{
    std::unique_lock<std::mutex> lock(m_WatchMutex);
    hidDevices = std::move(devices);
    // The first rebuild still under way gives begun 1 and pending 0, so the target is 2 and its
    // own completion is not enough. With one more plug already queued the target would be 3.
    const int target = m_WatchBegun + m_WatchPending + 1;
    ++m_WatchPending;
    m_WatchChanged.notify_all();
    m_WatchChanged.wait(lock, [this, target] { return m_WatchRebuilds >= target; });
}

int StandInMacPlatform::WatchRebuilds()
{
    std::lock_guard<std::mutex> lock(m_WatchMutex);
    return m_WatchRebuilds;
}

bool StandInMacPlatform::RunLauncherDialog(const std::string& title, Vindral& dialog)
{
    if (!launcherNib)
        return false;
    launcherDialogs.push_back(title);
    // Sampled before the dialog awakes, so it shows the state the dialog was opened in.
    launcherWhileConfiguring = gIsConfiguring;
    dialog.AwakeFromNib();
    if (launcherUser)
        launcherUser(dialog);
    return true;
}

bool StandInMacPlatform::GetFileFlags(const std::string& path, uint32_t& flags)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    // Flags are looked up by the exact path text, so two spellings of one file have separate
    // flags; an entry never set reads as 0.
    auto found = fileFlags.find(path);
    flags = found != fileFlags.end() ? found->second : 0;
    return true;
}

bool StandInMacPlatform::SetFileFlags(const std::string& path, uint32_t flags)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    if (flagsFail)
    {
        errno = EPERM;
        return false;
    }
    fileFlags[path] = flags;
    return true;
}

std::string StandInMacPlatform::ResolveSymlinksInPath(const std::string& path)
{
    // Given a null buffer, realpath allocates the result, which is freed below. It fails when part
    // of the path does not exist, and the path then comes back unchanged.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;
    std::string result = resolved;
    free(resolved);
    return result;
}

// Each value as its kind, then its key's and its text's lengths and bytes, then its number.
void StandInMacPlatform::SaveUserDefaultsFile() const
{
    std::ofstream out(userDefaultsFile, std::ios::binary | std::ios::trunc);
    out.precision(17); // a double read back is the one written
    // The lengths let keys and texts hold spaces or newlines. Key "ab", text "x y", integer 5 and
    // real 0.5 give "2 ab 3 x y 5 0.5" after the kind.
    for (const auto& [key, value] : userValuesOnDisk)
        out << int(value.kind) << ' ' << key.size() << ' ' << key << ' ' << value.text.size() << ' ' << value.text
            << ' ' << value.integer << ' ' << value.real << '\n';
}

bool StandInMacPlatform::LoadUserDefaultsFile()
{
    std::ifstream in(userDefaultsFile, std::ios::binary);
    if (!in)
        return false;
    // Cleared only once the file has opened, so a failed load keeps the current values.
    userValues.clear();
    int kind = 0;
    size_t length = 0;
    while (in >> kind >> length)
    {
        MacPreferenceValue value;
        value.kind = MacPreferenceValue::Kind(kind);
        std::string key(length, '\0');
        // Drops exactly the one separating space; skipping whitespace would also eat blanks that
        // begin the key.
        in.get();
        in.read(key.data(), std::streamsize(length));
        in >> length;
        value.text.assign(length, '\0');
        in.get();
        in.read(value.text.data(), std::streamsize(length));
        in >> value.integer >> value.real;
        userValues[key] = value;
    }
    // Keeps the on-disk copy in step, so RelaunchUserDefaults brings back the loaded values.
    userValuesOnDisk = userValues;
    return true;
}
