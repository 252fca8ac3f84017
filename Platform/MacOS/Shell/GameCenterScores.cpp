/*
 * Sends score reports and score loads to GameKit and carries the answers back into managed
 * objects. A plain load and a leaderboard query both fill a LeaderboardRequest and meet in
 * PerformLoadScores, which holds the script's callback by a GC handle until the answer comes.
 * DeliverScores then turns the rows into a managed array; a query's leaderboard gets its rows,
 * local score, range and title through its own setters before its callback is triggered, while a
 * plain load hands the array straight to the callback. The loading flag is shared between the
 * leaderboard and the pending answer, so neither needs the other to be alive.
 */
#include "Platform/MacOS/Shell/GameCenterScores.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Platform/MacOS/Shell/GameCenterCallbacks.h"
#include "Platform/MacOS/Shell/GameCenterLocalUser.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace
{
// A number of the service as a 32-bit field: truncated when it fits, else 0.
int32_t ServiceInt32(double value)
{
    // The upper bound is written as INT32_MAX + 1.0 so that a fraction above the largest integer
    // still truncates: 2147483647.5 gives 2147483647, while 2147483648.0 gives 0. The test has to
    // come before the cast, because converting a double that does not fit is undefined in C++.
    if (!std::isfinite(value) || value < double(INT32_MIN) || value >= double(INT32_MAX) + 1.0)
        return 0;
    return int32_t(value);
}

// Calls a method of the managed leaderboard by name. A null object is skipped, which covers a
// query whose leaderboard was not registered.
void CallInstance(MonoObject* managed, const char* method, ScriptingArguments& arguments)
{
    if (managed == nullptr)
        return;
    ScriptingInvocation invocation(managed, method);
    // A method the managed leaderboard lacks is not called (a recording handler still sees it).
    if (invocation.GetMethod().method == nullptr && !ScriptingInvocation::HasHandler())
        return;
    // The invocation is also a ScriptingArguments, so assigning to that base part puts in the
    // prepared arguments and leaves the target and method as constructed.
    static_cast<ScriptingArguments&>(invocation) = arguments;
    // A managed exception ends here: it is received but not passed on, so the setters and the
    // callback that follow still run.
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

// The answer of a load: the array built, then the query's leaderboard filled and told later, or
// the plain load's callback told at once.
void DeliverScores(const GameCenterKit::LeaderboardAnswer& answer, const GameCenterKit::Error& error,
                   MonoObject* managed, bool isQuery, ScriptingGCHandle handle)
{
    // GameKit may answer on a thread of its own, so the attachment comes before the first managed
    // object is made and lasts until the function returns.
    const GameCenter::GameCenterThreadAttachment attachment;
    const bool failed = error.present;
    if (failed)
        printf_console("Failed to load scores %s\n", error.hasDescription ? error.description.c_str() : "(null)");
    // After an error the rows in the answer are ignored and an empty list stands in for them. It
    // is static because scores only refers to it.
    static const std::vector<GameCenterKit::Score> kNone;
    const std::vector<GameCenterKit::Score>& scores = failed ? kNone : answer.scores;
    MonoArray* array = GameCenter::ScoresToManaged(scores);
    if (isQuery)
    {
        // A failed query leaves the leaderboard as it was: no setter is called, and the callback
        // gets 0.
        if (failed)
        {
            GameCenter::TriggerCallbackOnMainThread("LeaderboardCallbackWrapper", handle, 0);
            return;
        }
        ScriptingArguments arguments;
        arguments.AddArray(array);
        CallInstance(managed, "SetScores", arguments);
        GameCenter::PopulateManagedFields(answer, managed);
        // Triggered last, so that a script reading the leaderboard in its callback finds the new
        // rows, local score, range and title.
        GameCenter::TriggerCallbackOnMainThread("LeaderboardCallbackWrapper", handle, 1);
        return;
    }
    // A plain load has no success flag; on failure its callback receives the empty array.
    ScriptingArguments arguments;
    arguments.AddObject(scripting_gchandle_get_target(handle));
    arguments.AddArray(array);
    GameCenter::InvokeGameCenterCallback("ScoreLoaderCallbackWrapper", arguments);
    // Freed after the call, since the handle is what keeps the callback alive until it has been
    // invoked.
    scripting_gchandle_free(handle);
}
} // namespace

void GameCenter::GKScoreToManaged(const GameCenterKit::Score& score, GcScoreToManaged& record)
{
    record.leaderboardID = ServiceString(score.leaderboardID);
    // The 64-bit value travels as two 32-bit halves, split on the unsigned form so that negative
    // values keep their bit pattern. 5000000000 becomes high 1 and low 705032704; -1 becomes -1 in
    // both halves.
    const uint64_t bits = uint64_t(score.value);
    record.valueLow = int32_t(uint32_t(bits & 0xffffffffu));
    record.valueHigh = int32_t(uint32_t(bits >> 32));
    record.date = ServiceInt32(score.date);
    record.formattedValue = ServiceString(score.formattedValue);
    record.playerID = ServiceString(score.playerID);
    record.rank = score.rank >= INT32_MIN && score.rank <= INT32_MAX ? int32_t(score.rank) : 0;
}

// Needs both the runtime and the managed GcScoreData class; without either the result is null. An
// empty list is not a failure and asks for an array of length 0.
MonoArray* GameCenter::ScoresToManaged(const std::vector<GameCenterKit::Score>& scores)
{
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPtr();
    if (!IsMonoLibraryLoaded() || classes == nullptr || classes->gcScoreData == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(classes->gcScoreData, int(sizeof(GcScoreToManaged)), scores.size());
    for (size_t i = 0; i < scores.size() && array != nullptr; ++i)
    {
        GcScoreToManaged record;
        GKScoreToManaged(scores[i], record);
        // The record is copied over the element byte for byte, so its field order and size must
        // match the managed structure.
        memcpy(scripting_array_element_ptr(array, int64_t(i), int(sizeof(record))), &record, sizeof(record));
    }
    return array;
}

// Hands over what the answer holds besides its rows. The local score is set only when the answer
// has one; the range and title are sent every time, so values from an earlier load are replaced.
void GameCenter::PopulateManagedFields(const GameCenterKit::LeaderboardAnswer& answer, MonoObject* managed)
{
    if (answer.hasLocalPlayerScore)
    {
        GcScoreToManaged local;
        GKScoreToManaged(answer.localPlayerScore, local);
        ScriptingArguments arguments;
        arguments.AddStruct(&local);
        CallInstance(managed, "SetLocalScore", arguments);
    }
    {
        // The range travels boxed, as the managed method takes an object.
        const uint32_t maxRange =
            answer.maxRange >= 0 && answer.maxRange <= int64_t(UINT32_MAX) ? uint32_t(answer.maxRange) : 0;
        // Boxing needs the runtime and its UInt32 class. If either is missing, a null object is
        // passed; a range that is negative or above UINT32_MAX has already become 0.
        ScriptingManager* scripting = GetScriptingManagerPtr();
        MonoClass* uInt32 = scripting != nullptr ? scripting->GetCommonClasses().uInt32 : nullptr;
        uint32_t boxedValue = maxRange;
        MonoObject* boxed =
            IsMonoLibraryLoaded() && uInt32 != nullptr ? scripting_value_box(uInt32, &boxedValue) : nullptr;
        ScriptingArguments arguments;
        arguments.AddObject(boxed);
        CallInstance(managed, "SetMaxRange", arguments);
    }
    {
        // Kept in a named local so that the characters behind c_str() last until the call is done.
        const std::string title = ServiceText(answer.title);
        ScriptingArguments arguments;
        arguments.AddString(title.c_str());
        CallInstance(managed, "SetTitle", arguments);
    }
}

void GameCenter::PerformLoadScores(const GameCenterKit::LeaderboardRequest& request, MonoObject* managed,
                                   bool isLeaderboardQuery, MonoObject* callback,
                                   std::shared_ptr<std::atomic<bool>> loading)
{
    GameCenterKit* kit = GetKit();
    // Checked before the handle is made and the flag raised, so this exit leaves nothing to free
    // and no leaderboard marked as loading. The callback is not told.
    if (kit == nullptr || !QueryGKLeaderboardClass())
        return;
    // The answer comes later, when the script may hold no other reference to the callback; the
    // handle keeps it from being collected.
    const ScriptingGCHandle handle = scripting_gchandle_new(callback);
    // Raised before the request goes out, so that an answer arriving during the call cannot clear
    // the flag first and leave it stuck at true.
    if (loading)
        loading->store(true);
    kit->LoadScores(request,
                    [managed, isLeaderboardQuery, handle, loading](GameCenterKit::LeaderboardAnswer answer,
                                                                   GameCenterKit::Error error)
                    {
                        // The flag drops only after delivery, so Loading() stays true while the
                        // setters run.
                        DeliverScores(answer, error, managed, isLeaderboardQuery, handle);
                        if (loading)
                            loading->store(false);
                    });
}

void GameCenter::ReportScore(int64_t value, const std::string& leaderboardID, MonoObject* callback)
{
    GameCenterKit* kit = GetKit();
    if (kit == nullptr || !QueryGKScoreClass())
        return;
    const ScriptingGCHandle handle = scripting_gchandle_new(callback);
    // The callback receives 1 when GameKit reports no error and 0 otherwise.
    kit->ReportScore(leaderboardID, value,
                     [handle](GameCenterKit::Error error)
                     { TriggerCallbackOnMainThread("ScoreCallbackWrapper", handle, error.present ? 0 : 1); });
}

void GameCenter::LoadScores(const std::string& leaderboardID, MonoObject* callback)
{
    GameCenterKit::LeaderboardRequest request;
    request.identifier = leaderboardID;
    request.timeScope = kTimeScopeAllTime;
    request.rangeLocation = 1;
    request.rangeLength = 1;
    // No managed leaderboard and no loading flag: the answer takes the plain branch of
    // DeliverScores.
    PerformLoadScores(request, nullptr, false, callback);
}

void GameCenter::ShellLeaderboard::CreateAndLoadScores(MonoArray* userIDs, const std::string& identifier, int from,
                                                       int count, int playerScope, int timeScope, MonoObject* callback)
{
    GameCenterKit::LeaderboardRequest request;
    const uint32_t users = scripting_array_length_safe(userIDs);
    // Each element is itself a MonoString pointer, so the element address is read as a pointer to
    // one. Identifiers are copied into C++ strings now, and the request does not depend on the
    // script's array afterwards.
    for (uint32_t i = 0; i < users; ++i)
        request.playerIDs.push_back(MonoStringToCpp(
            *static_cast<MonoString**>(scripting_array_element_ptr(userIDs, i, int(sizeof(MonoString*))))));
    request.identifier = identifier;
    request.timeScope = timeScope;
    request.playerScope = playerScope;
    request.rangeLocation = from;
    request.rangeLength = count;
    // The closure gets its own reference to m_Loading, so it can still clear the flag after this
    // object is gone.
    PerformLoadScores(request, m_Managed, true, callback, m_Loading);
}
