#pragma once
// Game Center achievements over the platform's GameKit: the descriptions with their images, the
// local user's achievements (which fill the cache progress reports go through), progress reports
// that only ever raise an achievement, and the reset of all of them. Script entry points run on
// the main thread; GameKit's answers where GameKit calls them. The cache and the image count are
// the main thread's and GameKit's answers' in turn, as GameKit delivers them one at a time.
#include <cstdint>
#include <string>

#include "Platform/MacOS/Shell/GameCenterKit.h"
#include "Runtime/Mono/MonoTypes.h"

namespace GameCenter
{
// The managed GcAchievementData, 32 bytes an element.
struct GcAchievementData
{
    MonoString* identifier = nullptr;
    double percentComplete = 0;
    int32_t completed = 0;
    int32_t hidden = 0;
    int32_t lastReportedDate = 0;
};
static_assert(sizeof(GcAchievementData) == 32, "laid out as the managed structure");

// The managed GcAchievementDescriptionData.
struct GcAchievementDescriptionData
{
    MonoString* identifier = nullptr;
    MonoString* title = nullptr;
    MonoObject* image = nullptr;
    MonoString* achievedDescription = nullptr;
    MonoString* unachievedDescription = nullptr;
    int32_t hidden = 0;
    int32_t points = 0;
};

// A percentage of the service or of a script: a number, else 0.
double CheckedPercent(double percent);
void FillAchievementData(const GameCenterKit::Achievement& achievement, GcAchievementData& record);

namespace GcAchievement
{
void LoadAchievements(MonoObject* callback);
void ReportProgress(const std::string& identifier, double progress, MonoObject* callback);
void ResetAllAchievements();
void ShowDefaultAchievementBanner(bool show);
// The cached progress of an achievement; false when it is not cached (tests).
bool CachedProgress(const std::string& identifier, double& percent);
// Forgets the cache and the banner setting (tests only).
void ResetForTests();
} // namespace GcAchievement

namespace GcAchievementDescription
{
void LoadAchievementDescriptions(MonoObject* callback);
} // namespace GcAchievementDescription
} // namespace GameCenter
