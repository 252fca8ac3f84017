/*
 * Sends achievement requests to the platform's kit and turns its asynchronous answers into managed
 * callbacks. A garbage collector handle carries the script's callback object from request to
 * answer. Progress reports pass through a mutex-guarded cache, loaded first if none exists, so
 * that only a rise is sent. Descriptions arrive in a fixed order: a clear, the records, the
 * images, then one closing callback. The mutex is released before any kit call or completion runs.
 */
#include "Platform/MacOS/Shell/GameCenterAchievements.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/MacOS/Shell/GameCenterCallbacks.h"
#include "Platform/MacOS/Shell/GameCenterLocalUser.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingHandles.h"

namespace
{
// The achievements as last loaded or reported: identifier to progress. None until first filled.
std::mutex s_CacheMutex;
// The optional separates a cache never filled from one filled with no achievements; only the
// former makes ReportProgress load first.
std::optional<std::map<std::string, double>> s_AchievementCache;
// Atomic, so it can be set and read without taking the cache mutex.
std::atomic<bool> s_ShowBanner{false};

using Completion = std::function<void(int ok)>;

// In the description and achievement records an absent text is an empty string.
MonoString* StringOrEmpty(const GameCenterKit::Text& text)
{
    return GameCenter::ServiceString({true, GameCenter::ServiceText(text)});
}

const char* Described(const GameCenterKit::Error& error)
{
    // The pointer refers into the error's own string and is valid only while that error lives.
    return error.hasDescription ? error.description.c_str() : "(null)";
}

// With replace set, the loaded list supersedes whatever was cached. Without it, an existing cache
// wins, so progress recorded while the load was under way is kept.
void FillCache(const std::vector<GameCenterKit::Achievement>& achievements, bool replace)
{
    std::lock_guard<std::mutex> lock(s_CacheMutex);
    if (s_AchievementCache && !replace)
        return;
    // Discards the old map, so achievements missing from the new list do not linger. If an
    // identifier occurs twice, the later entry stands.
    s_AchievementCache.emplace();
    for (const GameCenterKit::Achievement& achievement : achievements)
        (*s_AchievementCache)[GameCenter::ServiceText(achievement.identifier)] =
            GameCenter::CheckedPercent(achievement.percentComplete);
}

// Decides under the lock whether progress is a rise and records it there, then reports after
// unlocking. With 40 cached, 60 is stored and sent, while 40 or 30 completes with 0 and sends
// nothing. Recording before sending makes a second report compare against the newest value even if
// the first has not been answered.
void ReportWithCache(double progress, const std::string& identifier, const Completion& completion)
{
    GameCenterKit* kit = GameCenter::GetKit();
    bool report = false;
    {
        std::lock_guard<std::mutex> lock(s_CacheMutex);
        // The cache can be reset between the caller's test and this lock, so its presence is not
        // assumed.
        if (!s_AchievementCache)
            s_AchievementCache.emplace();
        auto cached = s_AchievementCache->find(identifier);
        // Progress only rises, and a finished achievement stays finished.
        if (cached == s_AchievementCache->end())
        {
            (*s_AchievementCache)[identifier] = progress;
            report = true;
        }
        else if (!(cached->second >= 100.0 || cached->second >= progress))
        {
            cached->second = progress;
            report = true;
        }
    }
    // Runs outside the lock, because the mutex is not recursive and a completion that came back to
    // the cache would block.
    if (!report || kit == nullptr)
    {
        completion(0);
        return;
    }
    kit->ReportAchievement(identifier, progress, s_ShowBanner.load(),
                           [completion](GameCenterKit::Error error) { completion(error.present ? 0 : 1); });
}

MonoArray* AchievementsToManaged(const std::vector<GameCenterKit::Achievement>& achievements)
{
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPtr();
    // The null returned here is passed on to the managed callback as its array.
    if (!IsMonoLibraryLoaded() || classes == nullptr || classes->gcAchievementData == nullptr)
        return nullptr;
    // The element size comes from the native record and each record is copied in as raw bytes, so
    // its layout must match the managed structure.
    MonoArray* array = scripting_array_new(classes->gcAchievementData, int(sizeof(GameCenter::GcAchievementData)),
                                           achievements.size());
    for (size_t i = 0; i < achievements.size() && array != nullptr; ++i)
    {
        GameCenter::GcAchievementData record;
        GameCenter::FillAchievementData(achievements[i], record);
        memcpy(scripting_array_element_ptr(array, int64_t(i), int(sizeof(record))), &record, sizeof(record));
    }
    return array;
}

// Shared by the image answers of one load. The size and handle are set before the first request,
// and the atomic count lets answers arrive in any order or on different threads.
struct DescriptionBatch
{
    int size = 0;
    std::atomic<int> images{0};
    ScriptingGCHandle handle = kInvalidScriptingGCHandle;
};
} // namespace

// Keeps NaN and infinity out of the records and the cache. A cached NaN would fail both
// comparisons in ReportWithCache, so every report would count as a rise.
double GameCenter::CheckedPercent(double percent)
{
    return std::isfinite(percent) ? percent : 0.0;
}

void GameCenter::FillAchievementData(const GameCenterKit::Achievement& achievement, GcAchievementData& record)
{
    record.identifier = StringOrEmpty(achievement.identifier);
    record.percentComplete = CheckedPercent(achievement.percentComplete);
    record.completed = achievement.completed ? 1 : 0;
    record.hidden = achievement.hidden ? 1 : 0;
    const double date = achievement.lastReportedDate;
    // The upper bound is 2147483648.0, exclusive, so 2147483647.5 still truncates to the largest
    // int32_t. NaN, infinities and dates beyond the range become 0, since casting them would be
    // undefined.
    record.lastReportedDate =
        std::isfinite(date) && date >= double(INT32_MIN) && date < double(INT32_MAX) + 1.0 ? int32_t(date) : 0;
}

void GameCenter::GcAchievement::LoadAchievements(MonoObject* callback)
{
    GameCenterKit* kit = GetKit();
    // Returning before the handle is made leaves nothing to release, but the script's callback is
    // then not called.
    if (kit == nullptr || !QueryGKAchievementClass())
        return;
    // Keeps the callback object reachable while the request is pending; the answer frees it.
    const ScriptingGCHandle handle = scripting_gchandle_new(callback);
    kit->LoadAchievements(
        [handle](std::vector<GameCenterKit::Achievement> achievements, GameCenterKit::Error error)
        {
            // Comes before any managed object is touched and lasts until the answer has been
            // handled.
            const GameCenter::GameCenterThreadAttachment attachment;
            if (error.present)
            {
                printf_console("Failed to load achievements %s\n", Described(error));
                // A failure still invokes the callback, with an empty list, and leaves the cache
                // as it was.
                achievements.clear();
            }
            else
            {
                FillCache(achievements, true);
                for (size_t i = 0; i < achievements.size(); ++i)
                    printf_console("Nr %d: %s - %d - %s\n", int(i), ServiceText(achievements[i].identifier).c_str(),
                                   achievements[i].completed ? 1 : 0,
                                   achievements[i].lastReportedDateDescription.c_str());
            }
            ScriptingArguments arguments;
            arguments.AddObject(scripting_gchandle_get_target(handle));
            arguments.AddArray(AchievementsToManaged(achievements));
            InvokeGameCenterCallback("AchievementCallbackWrapper", arguments);
            // Freed last, because the callback object is fetched through this handle for the call
            // above.
            scripting_gchandle_free(handle);
        });
}

void GameCenter::GcAchievement::ReportProgress(const std::string& identifier, double progress, MonoObject* callback)
{
    GameCenterKit* kit = GetKit();
    if (kit == nullptr || !QueryGKAchievementClass())
        return;
    const ScriptingGCHandle handle = scripting_gchandle_new(callback);
    // The handle travels with the result. Each path below leads to one call of this completion,
    // provided the kit answers once.
    const Completion completion = [handle](int ok)
    { TriggerCallbackOnMainThread("ProgressCallbackWrapper", handle, ok); };
    // A progress that is no number is never sent.
    if (!std::isfinite(progress))
    {
        completion(0);
        return;
    }
    bool cached = false;
    {
        // The lock covers only this look, since ReportWithCache takes the same mutex itself.
        std::lock_guard<std::mutex> lock(s_CacheMutex);
        cached = s_AchievementCache.has_value();
    }
    if (cached)
    {
        ReportWithCache(progress, identifier, completion);
        return;
    }
    kit->LoadAchievements(
        [progress, identifier, completion](std::vector<GameCenterKit::Achievement> achievements,
                                           GameCenterKit::Error error)
        {
            if (error.present)
            {
                completion(0);
                return;
            }
            // Two first reports can each start a load. If 50 is recorded after the first answer,
            // the second answer must not overwrite it; a pending report of 30 then completes with
            // 0.
            FillCache(achievements, false);
            ReportWithCache(progress, identifier, completion);
        });
}

void GameCenter::GcAchievement::ResetAllAchievements()
{
    GameCenterKit* kit = GetKit();
    if (kit == nullptr || !QueryGKAchievementClass())
        return;
    // No callback object is involved, so no handle is needed; only the outcome, 1 or 0, is passed
    // on.
    kit->ResetAchievements([](GameCenterKit::Error error)
                           { TriggerCallbackOnMainThread("TriggerResetAchievementCallback", error.present ? 0 : 1); });
}

void GameCenter::GcAchievement::ShowDefaultAchievementBanner(bool show)
{
    s_ShowBanner.store(show);
}

// False means either no cache or an unknown identifier, and percent is then left untouched.
bool GameCenter::GcAchievement::CachedProgress(const std::string& identifier, double& percent)
{
    std::lock_guard<std::mutex> lock(s_CacheMutex);
    if (!s_AchievementCache)
        return false;
    auto found = s_AchievementCache->find(identifier);
    if (found == s_AchievementCache->end())
        return false;
    percent = found->second;
    return true;
}

void GameCenter::GcAchievement::ResetForTests()
{
    std::lock_guard<std::mutex> lock(s_CacheMutex);
    // Returns to the never-filled state, so the next report loads again.
    s_AchievementCache.reset();
    s_ShowBanner.store(false);
}

void GameCenter::GcAchievementDescription::LoadAchievementDescriptions(MonoObject* callback)
{
    GameCenterKit* kit = GetKit();
    if (kit == nullptr || !QueryGKAchievementDescriptionClass())
        return;
    const ScriptingGCHandle handle = scripting_gchandle_new(callback);
    kit->LoadAchievementDescriptions(
        [handle](std::vector<GameCenterKit::AchievementDescription> descriptions, GameCenterKit::Error error)
        {
            const GameCenter::GameCenterThreadAttachment attachment;
            if (error.present)
            {
                printf_console("Failed to load achievement descriptions %s\n", Described(error));
                // The list is cleared before the closing callback is triggered, so a failed load
                // is announced as an empty one.
                TriggerCallbackOnMainThread("ClearAchievementDescriptions", 0);
                TriggerCallbackOnMainThread("TriggerAchievementDescriptionCallback", handle);
                return;
            }
            const int count = int(descriptions.size());
            ScriptingArguments clear;
            clear.AddInt(count);
            InvokeGameCenterCallback("ClearAchievementDescriptions", clear);
            // With no descriptions there are no image answers to trigger the closing callback, so
            // it is triggered here.
            if (count == 0)
            {
                TriggerCallbackOnMainThread("TriggerAchievementDescriptionCallback", handle);
                return;
            }
            // Each load counts its own images, so loads in flight together never finish each other.
            auto batch = std::make_shared<DescriptionBatch>();
            batch->size = count;
            batch->handle = handle;
            GameCenterKit& kit = *GetKit();
            // All records are delivered before the first image is requested. An image that arrives
            // at once therefore refers to an index already set.
            for (int i = 0; i < count; ++i)
            {
                const GameCenterKit::AchievementDescription& description = descriptions[size_t(i)];
                GcAchievementDescriptionData record;
                record.identifier = StringOrEmpty(description.identifier);
                record.title = StringOrEmpty(description.title);
                record.achievedDescription = StringOrEmpty(description.achievedDescription);
                record.unachievedDescription = StringOrEmpty(description.unachievedDescription);
                record.hidden = description.hidden ? 1 : 0;
                // Points that are negative or too large for int32_t become 0 instead of being cut
                // to their low bits.
                record.points = description.maximumPoints >= 0 && description.maximumPoints <= INT32_MAX
                                    ? int32_t(description.maximumPoints)
                                    : 0;
                ScriptingArguments arguments;
                // Only the record's address is given, so the call has to happen within this
                // iteration.
                arguments.AddStruct(&record);
                arguments.AddInt(i);
                InvokeGameCenterCallback("SetAchievementDescription", arguments);
            }
            for (int i = 0; i < count; ++i)
                kit.LoadAchievementImage(descriptions[size_t(i)].object,
                                         [batch, i](const GameCenterKit::Image* image, GameCenterKit::Error imageError)
                                         {
                                             // An image answer can come after the outer callback
                                             // has returned, so it takes an attachment of its own.
                                             const GameCenter::GameCenterThreadAttachment attachment;
                                             // A failed or absent image is skipped here but still
                                             // counted below; otherwise the closing callback would
                                             // never come.
                                             if (!imageError.present && image != nullptr)
                                             {
                                                 ScriptingArguments arguments;
                                                 arguments.AddObject(GCImageToTexture2D(*image));
                                                 arguments.AddInt(i);
                                                 InvokeGameCenterCallback("SetAchievementDescriptionImage", arguments);
                                             }
                                             // fetch_add returns the count before the addition,
                                             // hence the + 1. For three images the answers see 1,
                                             // 2 and 3, and only the last triggers the callback.
                                             if (batch->images.fetch_add(1) + 1 == batch->size)
                                                 TriggerCallbackOnMainThread("TriggerAchievementDescriptionCallback",
                                                                             batch->handle);
                                         });
        });
}
