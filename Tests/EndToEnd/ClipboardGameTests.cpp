// GUIUtility.systemCopyBuffer in the windowed player: a script's copy becomes the window's
// clipboard selection and reads back as written.
#include <string>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/ManagedRuntimeFiles.h"

namespace
{
class ClipboardGame : public ShadowedLightGame
{
};

TEST_F(ClipboardGame, AScriptsCopyIsOnTheClipboardOfThePlayersWindow)
{
    // Captures nothing, so it can be passed as the plain writer callback that RunWrittenGame
    // takes.
    const auto write = [](const std::string& folder, std::string* error) {
        SampleGameOptions options;
        options.linkRuntime = true;
        options.extraAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
        options.extraNamespace = "PlayerScripts";
        options.extraScriptedObjects = {{"Clipboard", {"ClipboardProbe"}}};
        return WriteSampleGame(folder, options, error);
    };
    const ProgramResult result = RunWrittenGame("Clipboard", 3, "2", write);
    // The helper returns a result even when a check inside it has failed, so stop here before
    // reading the log.
    ASSERT_FALSE(HasFailure());
    const std::string said = result.output + result.errors;
    EXPECT_NE(std::string::npos, said.find("Clipboard before []")) << said;
    // The bytes c3 a9 are é in UTF-8: one character outside ASCII, so a copy that mangles the
    // encoding fails here. The space after a9 ends the hex escape.
    EXPECT_NE(std::string::npos, said.find("Clipboard after [copied \xc3\xa9 text]")) << said;
}
} // namespace
