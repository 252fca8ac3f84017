// The text module's internal calls: each managed name registered once, with a function, grouped by
// class in the managed classes' order.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Text/TextRenderingBindings.h"

namespace
{
// Captures what the export registers and compares it, position by position, with the table of
// names.
TEST(TextRenderingCallTable, EveryCallIsRegisteredOnceInClassOrder)
{
    std::vector<CapturedInternalCall> calls;
    SetInternalCallCapture(&calls);
    ExportTextRenderingBindings();
    // Capture is switched off at once, since it points at a local vector.
    SetInternalCallCapture(nullptr);

    int count = 0;
    const char* const* names = GetTextRenderingIcallNames(count);
    // These two checks must stop the test, because the loops below index both tables up to 77.
    ASSERT_EQ(78, count);
    ASSERT_EQ(size_t(count), calls.size());
    // The entry after the last name is a null terminator.
    EXPECT_EQ(nullptr, names[count]);
    struct Block
    {
        const char* prefix;
        int first;
        int end;
    };
    // Half-open ranges that join without gaps: 24 + 24 + 16 + 14 = 78.
    const Block blocks[] = {{"TavloEngine.GUIText::", 0, 24},
                            {"TavloEngine.TextMesh::", 24, 48},
                            {"TavloEngine.Font::", 48, 64},
                            {"TavloEngine.TextGenerator::", 64, 78}};
    std::set<std::string> seen;
    std::set<const void*> functions;
    for (const Block& block : blocks)
        for (int i = block.first; i < block.end; ++i)
        {
            const std::string name = names[i];
            // Position 0 means that the name starts with the prefix, not merely contains it.
            EXPECT_EQ(0u, name.find(block.prefix)) << i << " " << name;
            EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
            EXPECT_EQ(name, calls[size_t(i)].name) << i;
            EXPECT_NE(nullptr, calls[size_t(i)].function) << name;
            functions.insert(calls[size_t(i)].function);
        }
    // The set merges equal pointers, so a shared function would leave fewer than 78 entries.
    EXPECT_EQ(size_t(count), functions.size()) << "a function serves two calls";
    // Spot checks of the order within a class: getters before setters, the font's own order.
    EXPECT_STREQ("TavloEngine.GUIText::get_text", names[0]);
    // Indices 48 and 63 are the two ends of the font's block, 64 and 77 those of the generator's.
    EXPECT_STREQ("TavloEngine.Font::GetOSInstalledFontNames", names[48]);
    EXPECT_STREQ("TavloEngine.Font::get_fontSize", names[63]);
    EXPECT_STREQ("TavloEngine.TextGenerator::Init", names[64]);
    EXPECT_STREQ("TavloEngine.TextGenerator::get_fontSizeUsedForBestFit", names[77]);
}
} // namespace
