#pragma once
// A stand-in for the launcher dialog's plug-in, for the launcher's tests. It keeps the callbacks
// the player hands it and, when the player opens the dialog, records the call and runs what the
// test scripted (the test loads the same library first to script it). Built as "Vindral.so",
// with the player's compiler, since standard strings and vectors cross the interface.
#include <string>
#include <utility>
#include <vector>

struct TestVindralCallbacks
{
    void (*getInputEntry)(int index, char* name, char* primary, char* secondary);
    bool (*captureInput)(int index, bool alternate);
    std::vector<std::pair<int, int>>* (*getResolutions)();
    void (*getResolution)(int* width, int* height, bool* windowed);
    void (*setResolution)(int width, int height, bool windowed);
    std::vector<std::string>* (*getQualityNames)();
    int (*getQuality)();
    void (*setQuality)(int quality);
    std::vector<std::string>* (*getMonitorNames)();
    int (*getMonitor)();
    void (*setMonitor)(int monitor);
};

struct TestVindralWindowCall
{
    void* library;
    std::string title;
    std::string image;
    std::string secondImage;
};

using TestVindralScript = void (*)(const TestVindralCallbacks& callbacks, void* user);
// The plug-in's test entry points, looked up by name.
using TestVindralSetScriptFunc = void (*)(TestVindralScript script, void* user);
using TestVindralSetupCallsFunc = int (*)();
using TestVindralCallbacksFunc = const TestVindralCallbacks* (*)();
using TestVindralWindowsFunc = const std::vector<TestVindralWindowCall>* (*)();
