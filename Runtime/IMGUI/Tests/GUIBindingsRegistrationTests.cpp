// The GUI module's internal calls: registered group by group in the module's order, each name of
// its own class, and every internal call the engine's GUI classes declare has its native function.
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
// Runs the real registration while the capture is set, so the list holds what the module
// registers, in order. The capture is switched off before returning because it points at the local
// vector.
std::vector<CapturedInternalCall> CaptureModuleCalls()
{
    std::vector<CapturedInternalCall> captured;
    SetInternalCallCapture(&captured);
    RegisterModuleICalls_IMGUI();
    SetInternalCallCapture(nullptr);
    return captured;
}

// "TavloEngine.GUI::get_depth" gives "TavloEngine.GUI". A name without "::" comes back whole, as
// find then returns npos.
std::string ClassOf(const std::string& name)
{
    return name.substr(0, name.find("::"));
}
} // namespace

TEST(GUIBindingsRegistration, GroupsRegisterInTheModulesOrderWithTheirCounts)
{
    const std::vector<CapturedInternalCall> captured = CaptureModuleCalls();
    // Runs of one class, in order, with their lengths.
    std::vector<std::pair<std::string, int>> runs;
    std::set<std::string> names;
    for (const CapturedInternalCall& call : captured)
    {
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        EXPECT_EQ(0u, call.name.rfind("TavloEngine.", 0)) << call.name;
        EXPECT_NE(nullptr, call.function) << call.name;
        EXPECT_TRUE(names.insert(call.name).second) << "registered twice: " << call.name;
        const std::string klass = ClassOf(call.name);
        // A new run starts whenever the class changes, so a class whose calls are split by
        // another's shows up twice and fails the comparison even if its total is right.
        if (runs.empty() || runs.back().first != klass)
            runs.push_back({klass, 0});
        ++runs.back().second;
    }
    // The lengths add up to the 172 checked below: 32 + 35 + 3 + 1 + 7 + 54 + 26 + 14.
    const std::vector<std::pair<std::string, int>> expected = {
        {"TavloEngine.Event", 32},      {"TavloEngine.GUI", 35},          {"TavloEngine.GUILayoutUtility", 3},
        {"TavloEngine.GUISettings", 1}, {"TavloEngine.GUIStyleState", 7}, {"TavloEngine.GUIStyle", 54},
        {"TavloEngine.GUIUtility", 26}, {"TavloEngine.GUIClip", 14},
    };
    EXPECT_EQ(expected, runs);
    ASSERT_EQ(172u, captured.size());
    // The 32 Event calls come first, so row 26 of the GUI table is at 58 and its last row, 34, at
    // 66.
    EXPECT_EQ("TavloEngine.GUI::INTERNAL_CALL_DoModalWindow", captured[32 + 26].name) << "the window calls close GUI's";
    EXPECT_EQ("TavloEngine.GUI::Internal_EndWindows", captured[32 + 34].name);
}

class GUIBindingsDeclarationTest : public ManagedObjectsRuntimeTest
{
};

// Checks one direction only: each declared name must be registered, while a registered name that
// no class declares passes.
TEST_F(GUIBindingsDeclarationTest, EveryInternalCallTheGUIClassesDeclareIsRegistered)
{
    std::set<std::string> registered;
    for (const CapturedInternalCall& call : CaptureModuleCalls())
        registered.insert(call.name);
    // The managed fixture returns the declared names as one string, a name per line.
    ScriptingInvocation declared(FixtureClass("GUIInternalCallNames"), "Declared");
    std::istringstream lines(MonoStringToCpp(declared.Invoke<MonoString*>()));
    int count = 0;
    for (std::string line; std::getline(lines, line);)
    {
        ++count;
        EXPECT_EQ(1u, registered.count(line)) << "declared without a native function: " << line;
    }
    // Guards the loop above, which would pass without checking anything if the list came back
    // empty.
    EXPECT_GT(count, 150) << "the managed classes declare nearly every call";
}
