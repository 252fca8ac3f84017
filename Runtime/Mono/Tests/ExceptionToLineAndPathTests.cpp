/*
 * Feeds managed stack traces to ExceptionToLineAndPath and checks which source path and line it
 * picks. The cases sit in one table, and a single loop runs them, naming the row in a failure
 * message.
 */
#include <gtest/gtest.h>

#include "Runtime/Mono/ExceptionToLineAndPath.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"

namespace
{
struct LocationCase
{
    const char* name;
    std::string trace;
    std::string path;
    int line;
};

TEST(ExceptionToLineAndPath, FindsTheFrameOfTheGame)
{
    GetFileSystem(); // mounted
    // The last row builds its trace and its expected path from this directory, so its result does
    // not depend on where the test runs.
    const std::string here = File::GetCurrentDirectory();
    const LocationCase cases[] = {
        {"relative frame", "Foo.Bar () (at Assets/Scripts/Foo.cs:42)\n", "Assets/Scripts/Foo.cs", 42},
        // The path used to be cut at the drive letter's own colon, so a drive-letter frame was never
        // recognised and never passed over.
        {"drive-letter frame then the game's",
         "Engine.Run () (at C:\\build\\Runtime\\Run.cs:12)\nGame.Go () (at Assets/A.cs:7)\n", "Assets/A.cs", 7},
        {"only drive-letter frames keep the first", "A () (at C:\\b\\One.cs:3)\nB () (at D:\\c\\Two.cs:4)\n",
         "C:/b/One.cs", 3},
        {"no source", "Foo.Bar ()\n", "", -1},
        {"backslashes become slashes", "X () (at Assets\\Sub\\X.cs:9)\n", "Assets/Sub/X.cs", 9},
        {"line by atoi rules", "X () (at Assets/X.cs:15abc)\n", "Assets/X.cs", 15},
        {"a frame in the current directory is kept", "X () (at " + here + "/Y.cs:5)\nZ () (at Assets/Z.cs:1)\n",
         here + "/Y.cs", 5},
    };
    for (const LocationCase& c : cases)
    {
        std::string path;
        // Starts at -1, which is also what the row without a source expects, so that row accepts a
        // function that leaves its outputs untouched.
        int line = -1;
        ExceptionToLineAndPath(c.trace, line, path);
        EXPECT_EQ(path, c.path) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
    }
}
} // namespace
