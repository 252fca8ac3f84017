#pragma once
// The platform shell's input set-up and reset, as the engine calls them: the shell installs its
// operations at start-up; until it does (engine-only programs) they do nothing. Main thread.
#include <string>
#include <vector>

struct PlatformInputOperations
{
    void (*init)() = nullptr;            // (re)builds the shell's input state: key tables, controllers
    void (*reset)() = nullptr;           // drops motion in flight and resets the input manager's axes
    void (*resetAfterPause)() = nullptr; // the same when the player pauses or resumes
    void (*shutdown)() = nullptr;        // undoes init at the player's clean-up
    // Whether the first joystick of that name is a mapped game controller; null where the shell
    // has no such controllers (the script call is then not registered).
    bool (*isJoystickPreconfigured)(const char* name) = nullptr;
    // The shell's pointer, touch and joystick answers; without them there is no mouse, no touch
    // and no joystick. A touch record is 68 bytes.
    bool (*mousePresent)() = nullptr;
    int (*touchCount)() = nullptr;
    bool (*getTouch)(int index, void* touch) = nullptr;
    bool (*touchPressureSupported)() = nullptr;
    bool (*stylusTouchSupported)() = nullptr;
    bool (*multiTouchEnabled)() = nullptr;
    void (*setMultiTouchEnabled)(bool enabled) = nullptr;
    void (*joystickNames)(std::vector<std::string>& names) = nullptr;
};

// Null restores the empty operations. The table is copied.
void SetPlatformInputOperations(const PlatformInputOperations* operations);
void PlatformInputInit();
void PlatformResetInput();
bool PlatformHasResetInput();
void PlatformResetInputAfterPause();
void PlatformInputShutdown();
bool PlatformHasJoystickPreconfigured();
// False when the shell has no answer.
bool PlatformIsJoystickPreconfigured(const char* name);
bool PlatformGetMousePresent();
int PlatformGetTouchCount();
// False when there is no such touch.
bool PlatformGetTouch(int index, void* touch);
bool PlatformIsTouchPressureSupported();
bool PlatformIsStylusTouchSupported();
bool PlatformIsMultiTouchEnabled();
void PlatformSetMultiTouchEnabled(bool enabled);
// Appends the names of the connected joysticks.
void PlatformGetJoystickNames(std::vector<std::string>& names);
