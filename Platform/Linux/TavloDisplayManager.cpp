#include "Platform/Linux/TavloDisplayManager.h"

#include "Platform/Linux/BrokenPipeHold.h"
#include "Platform/Linux/DisplayManagerCalls.h"

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/MonoRuntime.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
DisplayDevice s_Displays[kMaxDisplayDevices];
int s_DisplayCount = 0;

Window DefaultRoot(Display* display)
{
    return DefaultRootWindow(display);
}

// The fallback's server is looked at through XCB: the screens come with the connection set-up, and
// a server that refuses, hangs up or goes away meanwhile only gives an error. Xlib would end the
// process on a lost connection, and its open already sends requests that can meet one. A server
// that hangs up before the set-up request is written raises SIGPIPE in this thread: held back.
int ServerScreens(const char* name, int* widths, int* heights, int capacity)
{
    const BrokenPipeHold hold;
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    if (xcb_connection_has_error(connection))
    {
        xcb_disconnect(connection);
        return -1;
    }
    int count = 0;
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem > 0;
         xcb_screen_next(&screen), ++count)
    {
        if (count < capacity)
        {
            widths[count] = screen.data->width_in_pixels;
            heights[count] = screen.data->height_in_pixels;
        }
    }
    xcb_disconnect(connection);
    return count;
}

const DisplayManagerCalls kSystemCalls = {
    &XOpenDisplay,           &XCloseDisplay,       &DefaultRoot,     &XRRQueryVersion, &XRRGetScreenResources,
    &XRRFreeScreenResources, &XRRGetOutputPrimary, &XRRGetCrtcInfo,  &XRRFreeCrtcInfo, &XRRGetOutputInfo,
    &XRRFreeOutputInfo,      &ServerScreens,       "/tmp/.X11-unix",
};
const DisplayManagerCalls* s_Calls = &kSystemCalls;

// The next record, or null when all 8 are taken.
DisplayDevice* AddDisplay(int width, int height, int x, const char* name)
{
    if (s_DisplayCount >= kMaxDisplayDevices)
        return nullptr;
    const int index = s_DisplayCount++;
    DisplayDevice& device = s_Displays[index];
    memset(&device, 0, sizeof(device));
    device.displayIndex = index;
    device.deviceDisplayIndex = index;
    device.systemWidth = device.renderingWidth = width;
    device.systemHeight = device.renderingHeight = height;
    device.systemX = device.renderingX = x;
    if (name != nullptr)
        strncpy(device.name, name, sizeof(device.name) - 1); // the record keeps its terminator
    device.available = true;
    device.main = index == 0;
    return &device;
}

// The first connected output with a CRTC among a CRTC's outputs, recorded as one display.
void AddCrtcDisplay(Display* display, XRRScreenResources* resources, const XRRCrtcInfo& crtc, int* runningX)
{
    for (int i = 0; i < crtc.noutput; ++i)
    {
        XRROutputInfo* output = s_Calls->getOutputInfo(display, resources, crtc.outputs[i]);
        if (output == nullptr)
            continue;
        const bool connected = output->connection == RR_Connected && output->crtc != 0;
        if (connected)
        {
            printf_console("displaymanager screen (%u)(%s): %d x %d\n", unsigned(s_DisplayCount), output->name,
                           int(crtc.width), int(crtc.height));
            AddDisplay(int(crtc.width), int(crtc.height), *runningX, output->name);
            *runningX += int(crtc.width);
        }
        s_Calls->freeOutputInfo(output);
        if (connected)
            return;
    }
}

// False when RandR gave nothing to go on (no display, no primary output, no resources or CRTCs).
bool EnumerateThroughRandR()
{
    Display* display = s_Calls->openDisplay(nullptr);
    if (display == nullptr)
        return false;
    int major = 0, minor = 0;
    if (!s_Calls->queryVersion(display, &major, &minor) || (major == 1 && minor > 2))
        printf_console("displaymanager : xrandr version warning. %u.%u\n", unsigned(major), unsigned(minor));
    const Window root = s_Calls->rootWindow(display);
    XRRScreenResources* resources = s_Calls->getScreenResources(display, root);
    const RROutput primary = s_Calls->getOutputPrimary(display, root);
    if (primary == 0 || resources == nullptr)
    {
        if (resources != nullptr)
            s_Calls->freeScreenResources(resources);
        s_Calls->closeDisplay(display);
        return false;
    }
    printf_console("client has %d screens\n", resources->ncrtc);
    if (resources->ncrtc == 0)
    {
        s_Calls->freeScreenResources(resources);
        s_Calls->closeDisplay(display);
        return false;
    }
    int runningX = 0;
    for (int i = 0; i < resources->ncrtc && s_DisplayCount < kMaxDisplayDevices; ++i)
    {
        XRRCrtcInfo* crtc = s_Calls->getCrtcInfo(display, resources, resources->crtcs[i]);
        if (crtc == nullptr)
            continue;
        if (crtc->noutput > 0)
            AddCrtcDisplay(display, resources, *crtc, &runningX);
        s_Calls->freeCrtcInfo(crtc);
    }
    s_Calls->freeScreenResources(resources);
    s_Calls->closeDisplay(display);
    return s_DisplayCount > 0;
}

// The folder entry of the local display that DISPLAY names (":1", ":1.0", "unix:1" give "X1"),
// or empty when it names none.
std::string EntryOfDisplayVariable()
{
    const char* display = getenv("DISPLAY");
    if (display == nullptr)
        return std::string();
    std::string name = display;
    if (name.compare(0, 5, "unix:") == 0)
        name.erase(0, 4);
    if (name.size() < 2 || name[0] != ':')
        return std::string();
    const size_t end = name.find('.');
    const std::string number = name.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return std::string();
    return "X" + number;
}

// Records the screens of one server; false once all records are taken.
bool AddServerScreens(const std::string& entry, int* runningX)
{
    const std::string name = std::string(":") + (entry.c_str() + 1);
    int widths[kMaxDisplayDevices], heights[kMaxDisplayDevices];
    const int screens = s_Calls->serverScreens(name.c_str(), widths, heights, kMaxDisplayDevices);
    if (screens < 0)
        return true;
    printf_console("client %s has %d screens\n", name.c_str(), screens);
    for (int screen = 0; screen < screens && screen < kMaxDisplayDevices; ++screen)
    {
        const int index = s_DisplayCount;
        if (AddDisplay(widths[screen], heights[screen], *runningX, nullptr) == nullptr)
            return false;
        printf_console("displaymanager screen (%d): %d x %d\n", index, widths[screen], heights[screen]);
        *runningX += widths[screen];
    }
    return s_DisplayCount < kMaxDisplayDevices;
}

// Only the server DISPLAY names is listed: the player draws on it, whoever started it. The other
// servers in the folder belong to other sessions (or other programs' private servers, as under a
// virtual frame buffer), and their screens are not this player's to show.
void EnumerateThroughSocketFolder()
{
    printf_console("displaymanager : trying .X11-unix\n");
    const std::string named = EntryOfDisplayVariable();
    if (named.empty())
        return;
    const std::string path = std::string(s_Calls->socketFolder) + "/" + named;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return;
    int runningX = 0;
    AddServerScreens(named, &runningX);
}

void EnumerateDisplays()
{
    memset(s_Displays, 0, sizeof(s_Displays));
    s_DisplayCount = 0;
    if (!EnumerateThroughRandR())
    {
        s_DisplayCount = 0;
        EnumerateThroughSocketFolder();
    }
    s_Displays[0].available = true;
    s_Displays[0].active = true;
}

bool IsListed(int index)
{
    return index >= 0 && index < s_DisplayCount;
}
} // namespace

const DisplayManagerCalls& GetDisplayManagerCalls()
{
    return *s_Calls;
}

void SetDisplayManagerCalls(const DisplayManagerCalls* calls)
{
    s_Calls = calls != nullptr ? calls : &kSystemCalls;
}

__attribute__((weak)) bool ActivateScreenManagerMultiDisplay()
{
    return false;
}

bool TavloDisplayManager_Initialize()
{
    if (const auto provided = ProvidedDisplayManagerCall(&TavloDisplayManagerProvider::initialize))
        return provided();
    if (g_ForcedGfxRenderer == kGfxRendererNull)
        return false;
    EnumerateDisplays();
    return true;
}

int TavloDisplayManager_DisplayCount()
{
    if (const auto provided = ProvidedDisplayManagerCall(&TavloDisplayManagerProvider::displayCount))
        return provided();
    return s_DisplayCount;
}

DisplayDevice* TavloDisplayManager_GetDisplayDeviceAt(int index)
{
    if (const auto provided = ProvidedDisplayManagerCall(&TavloDisplayManagerProvider::getDisplayDeviceAt))
        return provided(index);
    return IsListed(index) ? &s_Displays[index] : nullptr;
}

bool TavloDisplayManager_DisplayAvailable(int index)
{
    if (const auto provided = ProvidedDisplayManagerCall(&TavloDisplayManagerProvider::displayAvailable))
        return provided(index);
    return IsListed(index) && s_Displays[index].available;
}

bool TavloDisplayManager_DisplayActive(int index)
{
    if (const auto provided = ProvidedDisplayManagerCall(&TavloDisplayManagerProvider::displayActive))
        return provided(index);
    if (index == 0)
        return true;
    return IsListed(index) && s_Displays[index].active;
}

void TavloDisplayManager_DisplaySystemResolution(int index, int* width, int* height)
{
    if (const auto provided = ProvidedDisplayManagerCall(&TavloDisplayManagerProvider::displaySystemResolution))
        return provided(index, width, height);
    if (!IsListed(index))
        return;
    *width = s_Displays[index].systemWidth;
    *height = s_Displays[index].systemHeight;
}

void TavloDisplayManager_DisplayRenderingResolution(int index, int* width, int* height)
{
    if (const auto provided = ProvidedDisplayManagerCall(&TavloDisplayManagerProvider::displayRenderingResolution))
        return provided(index, width, height);
    if (!IsListed(index))
        return;
    *width = s_Displays[index].renderingWidth;
    *height = s_Displays[index].renderingHeight;
}

void TavloDisplayManager_DisplayRenderingBuffers(int index, void* color, void* depth)
{
    if (const auto provided = ProvidedDisplayManagerCall(&TavloDisplayManagerProvider::displayRenderingBuffers))
        provided(index, color, depth);
}

void TavloDisplayManager_SetRenderingResolution(int index, int width, int height)
{
    if (const auto provided = ProvidedDisplayManagerCall(&TavloDisplayManagerProvider::setRenderingResolution))
        provided(index, width, height);
}

bool TavloDisplayManager_ActivateDisplay(int index)
{
    if (const auto provided = ProvidedDisplayManagerCall(&TavloDisplayManagerProvider::activateDisplay))
        return provided(index);
    if (!TavloDisplayManager_DisplayAvailable(index))
        return false;
    const bool switched = ActivateScreenManagerMultiDisplay();
    if (!switched || index == 0)
        return switched;
    GfxDeviceOwnershipScope ownership;
    DisplayDevice& device = s_Displays[index];
    device.active = IsGfxDevice() && GetRealGfxDevice().ActivateDisplay(device.deviceDisplayIndex);
    return true;
}

int TavloDisplayManager_SetDisplayParam(int index, int param, void* value)
{
    if (const auto provided = ProvidedDisplayManagerCall(&TavloDisplayManagerProvider::setDisplayParam))
        return provided(index, param, value);
    return 0;
}

int TavloDisplayManager_RelativeMouseAt(int x, int y, int* relativeX, int* relativeY)
{
    if (const auto provided = ProvidedDisplayManagerCall(&TavloDisplayManagerProvider::relativeMouseAt))
        return provided(x, y, relativeX, relativeY);
    *relativeX = 0;
    *relativeY = 0;
    return 0;
}

void TavloDisplayManager_InitScripting()
{
    if (const auto provided = ProvidedDisplayManagerCall(&TavloDisplayManagerProvider::initScripting))
        return provided();
    MonoImage* image = GetEngineImage();
    if (!IsMonoInitialized() || image == nullptr)
        return;
    MonoClass* displayClass = scripting_class_from_name(image, "TavloEngine", "Display");
    MonoClass* pointerClass = scripting_class_from_name(scripting_get_corlib(), "System", "IntPtr");
    if (displayClass == nullptr || pointerClass == nullptr)
        return;
    ScriptingInvocation invocation(scripting_class_get_method_from_name(displayClass, "RecreateDisplayList", 1));
    if (invocation.GetMethod().method == nullptr)
        return;
    MonoArray* numbers = scripting_array_new(pointerClass, sizeof(intptr_t), uint64_t(s_DisplayCount));
    for (int i = 0; i < s_DisplayCount; ++i)
        *static_cast<intptr_t*>(scripting_array_element_ptr(numbers, i, sizeof(intptr_t))) = intptr_t(i);
    invocation.AddArray(numbers);
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}
