#pragma once
// The platform seam of Marrowyn's shell for this machine: a bundle in a folder of the test's
// choosing, activity set by the test, run-loop timers over a virtual clock and scripted calls at
// chosen virtual times.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/MacPlatform.h"

class StandInMacPlatform : public MacPlatform
{
public:
    StandInMacPlatform();
    ~StandInMacPlatform() override;

    std::string bundlePath;
    bool active = true;
    int activityReports = 0;
    // The run loop stops once the virtual clock would pass this time (seconds).
    double runUntil = 10.0;

    bool playerWindow = true;
    bool playerWindowKey = true;
    bool HasPlayerWindow() override { return playerWindow; }
    bool IsPlayerWindowKeyWithoutSheet() override { return playerWindow && playerWindowKey; }
    std::string GetBundlePath() override { return bundlePath; }
    std::string GetApplicationFolder() override;
    bool IsApplicationActive() override { return active; }
    void UpdateSystemActivity() override { ++activityReports; }
    TimerId AddRepeatingTimer(double interval, std::function<void()> fire) override;
    void InvalidateTimer(TimerId timer) override;
    void RunMainRunLoop() override;
    // The test program itself, and the images of dl_iterate_phdr (the program under its path).
    std::string GetExecutablePath() override;
    std::vector<std::string> GetLoadedImagePaths() override;
    [[noreturn]] void Terminate(int status) override;

    // A call the run loop makes when the virtual clock reaches the time, before the timers due then.
    void At(double time, std::function<void()> call);
    double Now() const { return m_Now; }
    size_t LiveTimers() const { return m_Timers.size(); }
    // The virtual times at which any timer fired.
    std::vector<double> firings;

private:
    struct Timer
    {
        double interval;
        double next;
        std::function<void()> fire;
    };
    double m_Now = 0.0;
    TimerId m_NextId = 1;
    std::map<TimerId, Timer> m_Timers;
    std::multimap<double, std::function<void()>> m_Scripted;
};
