// An archived session folder from outside: its "e", "s" and "g" files and its "d" marker restored
// into a container, then turned into both request-body layouts and the delete-failure report; each
// body must parse as JSON (the layout of lines line by line).
#include <rapidjson/document.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Telemetry/CloudWebService/SessionContainer.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/FuzzTelemetrySeeds.h"

namespace
{
// Fills the seed corpus. HandleSeedWriting is called first in LLVMFuzzerInitialize, ahead of the
// runtime start there, so this function starts the runtime itself before it asks for the archived
// sessions.
void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    const std::vector<fuzz::Bytes> seeds = fuzz::ArchivedSessionSeeds(fuzz::TemporaryFolder() + "/seeds");
    for (size_t i = 0; i < seeds.size(); ++i)
        fuzz::WriteSeed(folder, "archive" + std::to_string(i), seeds[i]);
    const std::string group = "3|http://127.0.0.1:1/c";
    fuzz::WriteSeed(folder, "edited",
                    fuzz::SessionArchiveInput("{\"a\":1},\"x\":{\n(1)\n(12)[1]\n{\"ok\":1}\n{\"tail\"",
                                              "{\"s\":1},\"y\":[", &group, true));
    // Lines nested at the reader's depth bound and past it, a line cut by a NUL (what follows it must
    // not reach the bodies), a length-prefixed one, and a header nested past the bound.
    const auto nested = [](int depth)
    { return "{\"d\":" + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + "}"; };
    std::string withNul = "{\"a\":1}";
    // The NUL is appended as a char: a string built from a literal holding it would end at that
    // point.
    withNul += '\0';
    withNul += ",\"injected\":2";
    const std::string lines = nested(255) + "\n" + nested(256) + "\n" + nested(100000) + "\n" + withNul + "\n(1)" +
                              withNul + "\n{\"ok\":1}\n";
    fuzz::WriteSeed(folder, "deep-and-nul-lines", fuzz::SessionArchiveInput(lines, "{\"s\":1}", nullptr, false));
    fuzz::WriteSeed(folder, "deep-header",
                    fuzz::SessionArchiveInput("{\"ok\":1}\n", "{\"d\":" + std::string(100000, '{'), &group, false));
}

// Reads a four-byte length and then that many bytes, moving the input past both. A length beyond
// the input is cut to what remains, so any bytes make a usable part: a length of 5 before the last
// 3 bytes gives those 3.
std::string TakePart(fuzz::Input& input)
{
    uint32_t length = 0;
    // Lowest byte first: 01 02 00 00 gives 1 + 2 * 256 = 513.
    for (int i = 0; i < 4; ++i)
        length |= uint32_t(input.Byte()) << (8 * i);
    const size_t size = length < input.Remaining() ? length : input.Remaining();
    const std::string part(reinterpret_cast<const char*>(input.Cursor()), size);
    input.Skip(size);
    return part;
}

// Aborts on a parse error so that the fuzzer keeps the input. Empty text is an error to rapidjson,
// so an empty body or a blank line fails too.
void MustParse(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError())
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::SilenceLog();
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace TavloEngine::CloudWebService;
    fuzz::Input input(data, size);
    const uint8_t flags = input.Byte();
    const std::string events = TakePart(input);
    const std::string header = TakePart(input);
    // Read even when the flags leave the group file out, so the input's layout doesn't depend on
    // them.
    const std::string group = TakePart(input);

    const std::string root = fuzz::TemporaryFolder() + "/ArchivedEvents";
    const std::string name = "170000000000001.00000000";
    const std::string folder = root + "/" + name;
    // The folder's name is the same on every run. Without this, a "g" or "d" left by an earlier
    // input would join this one, and a failure could not be repeated from its input alone.
    DeleteFileOrDirectoryIfExists(folder, true);
    CreateDirectoryRecursive(folder);
    WriteBytesToFile(events.data(), events.size(), folder + "/e");
    WriteBytesToFile(header.data(), header.size(), folder + "/s");
    // Bit 0 writes "g" and bit 1 writes "d": flags of 3 write both, 0 neither.
    if ((flags & 1) != 0)
        WriteBytesToFile(group.data(), group.size(), folder + "/g");
    if ((flags & 2) != 0)
        WriteBytesToFile("", 0, folder + "/d");

    SessionContainer container;
    container.m_RootFolder = root;
    char buffer[64];
    (void)container.IsDispatched(name);
    if (container.Restore(name, buffer, sizeof(buffer)))
    {
        uint64_t priority = 0;
        std::string array;
        container.GetJsonArrayDataBlock(1000, "header", "events", array, priority);
        MustParse(array);
        std::string lines;
        container.GetJsonDataBlock(1000, "common", lines, priority);
        size_t start = 0;
        // Each line is checked without its newline; text after the last newline is not parsed.
        for (size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
            MustParse(lines.substr(start, end - start));
    }
    // Built whether or not Restore succeeded, so the report must also be valid JSON when the
    // restore was refused.
    std::string report;
    container.GetDeleteErrorJsonDataBlock("header", "events", report);
    MustParse(report);
    container.DeleteArchive(name);
    return 0;
}
