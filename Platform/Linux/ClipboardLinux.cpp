#include "Platform/Linux/ClipboardLinux.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "Platform/Linux/ScreenManagerLinux.h"

namespace
{
// The text this process put on the clipboard; replaced by each copy.
char* s_StoredText = nullptr;

// The most a paste reads, in 32-bit units.
constexpr long kMaxPasteUnits = 8192;
constexpr double kOwnerAnswerSeconds = 1.0;

double Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The owner's SelectionNotify for this conversion, taken out of the queue (other events stay);
// false when none came in time.
bool WaitForConversion(Display* display, Window window, Atom selection, Atom target, XSelectionEvent* reply)
{
    const double deadline = Now() + kOwnerAnswerSeconds;
    for (;;)
    {
        XEvent event;
        while (XCheckTypedWindowEvent(display, window, SelectionNotify, &event))
        {
            // A late answer to an earlier request is dropped.
            if (event.xselection.selection == selection && event.xselection.target == target)
            {
                *reply = event.xselection;
                return true;
            }
        }
        const double left = deadline - Now();
        if (left <= 0)
            return false;
        pollfd entry = {ConnectionNumber(display), POLLIN, 0};
        poll(&entry, 1, int(left * 1000.0) + 1);
    }
}

// Asks the owner for the clipboard as the target and reads the answer from the window's
// SECONDARY property, deleting it; null when refused, late (answered false), of another type or
// empty.
char* ConvertClipboard(Display* display, Window window, Atom clipboard, Atom target, size_t* length, bool* answered)
{
    XConvertSelection(display, clipboard, target, XA_SECONDARY, window, CurrentTime);
    XFlush(display);
    XSelectionEvent reply;
    *answered = WaitForConversion(display, window, clipboard, target, &reply);
    if (!*answered || reply.property == None)
        return nullptr;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, reply.property, 0, kMaxPasteUnits, True, target, &type,
                                          &format, &items, &after, &data);
    char* text = nullptr;
    if (status == Success && type == target && format == 8 && data != nullptr && items > 0)
    {
        text = static_cast<char*>(malloc(items + 1));
        memcpy(text, data, items);
        text[items] = '\0';
        *length = items;
    }
    if (data != nullptr)
        XFree(data);
    return text;
}

bool PlayerWindow(Display** display, Window* window)
{
    const ScreenManagerLinux* manager = GetScreenManagerLinuxPtr();
    if (manager == nullptr || manager->GetDisplay() == nullptr || manager->GetWindow() == 0)
        return false;
    *display = manager->GetDisplay();
    *window = manager->GetWindow();
    return true;
}
} // namespace

char* GetClipboardText(Display* display, Window window, size_t* length)
{
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Window owner = XGetSelectionOwner(display, clipboard);
    if (owner == None)
        return nullptr;
    if (owner == window)
    {
        // The player's own text, without a round trip.
        if (s_StoredText == nullptr)
            return nullptr;
        *length = strlen(s_StoredText);
        return strdup(s_StoredText);
    }
    bool answered = false;
    char* text = ConvertClipboard(display, window, clipboard, utf8, length, &answered);
    // An owner that refused UTF-8 may still have Latin-1; one that did not answer gets no second wait.
    if (text == nullptr && answered)
        text = ConvertClipboard(display, window, clipboard, XA_STRING, length, &answered);
    return text;
}

void SetClipboardText(Display* display, Window window, const char* text, size_t length)
{
    free(s_StoredText);
    s_StoredText = static_cast<char*>(malloc(length + 1));
    memcpy(s_StoredText, text, length);
    s_StoredText[length] = '\0';
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, clipboard, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(s_StoredText), int(length));
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
}

void ClearClipboardText()
{
    free(s_StoredText);
    s_StoredText = nullptr;
}

void HandleSelectionRequest(const XEvent* event)
{
    const XSelectionRequestEvent& request = event->xselectionrequest;
    Display* display = request.display;
    XEvent reply;
    memset(&reply, 0, sizeof(reply));
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;

    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (request.selection == clipboard && s_StoredText != nullptr && request.property != None)
    {
        if (request.target == targets)
        {
            const Atom supported[] = {targets, utf8, XA_STRING};
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(supported), 3);
            reply.xselection.property = request.property;
        }
        else if (request.target == utf8 || request.target == XA_STRING)
        {
            XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(s_StoredText), int(strlen(s_StoredText)));
            reply.xselection.property = request.property;
        }
    }
    XSendEvent(display, request.requestor, False, 0, &reply);
    XFlush(display);
}

std::string GetCopyBuffer()
{
    Display* display = nullptr;
    Window window = 0;
    if (!PlayerWindow(&display, &window))
        return std::string();
    size_t length = 0;
    char* text = GetClipboardText(display, window, &length);
    if (text == nullptr)
        return std::string();
    std::string result(text, length);
    free(text);
    return result;
}

void SetCopyBuffer(const std::string& text)
{
    Display* display = nullptr;
    Window window = 0;
    if (!PlayerWindow(&display, &window))
        return;
    SetClipboardText(display, window, text.data(), text.size());
    XFlush(display);
}
