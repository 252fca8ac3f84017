// The object model every test of the wind program runs in, set up once for the program (a source
// of its own, so that each test source finds it whichever of them a build leaves out).
#include <gtest/gtest.h>

#include "Runtime/Player/Tests/TestRuntimeStartup.h"

namespace
{
const testing::Environment* const s_WindEnvironment =
    testing::AddGlobalTestEnvironment(new TestRuntimeEnvironment(TestMessages::kResolved));
} // namespace
