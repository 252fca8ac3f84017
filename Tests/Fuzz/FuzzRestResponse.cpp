// Response-header text from a server into the REST client's parse and the ETag lookup: every stored
// name is upper-case and found again, and the status follows from the text and the error.
// Input: a selector byte (bit 0: an error text follows the first zero byte), then the text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Telemetry/CloudWebService/RestClient.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/FuzzTelemetrySeeds.h"

namespace
{
void WriteSeeds(const std::string& folder)
{
    const std::vector<std::string> texts = fuzz::RestResponseSeeds();
    for (size_t i = 0; i < texts.size(); ++i)
    {
        // Selector, text and, for the 304, the error text behind a zero byte.
        std::string seed(1, char(i == 2 ? 1 : 0));
        seed += texts[i];
        if (i == 2)
            seed += std::string(1, '\0') + "304 Not Modified";
        fuzz::WriteSeed(folder, "response" + std::to_string(i), fuzz::Bytes(seed.begin(), seed.end()));
    }
}

// A client whose response headers are what the parse made of the input.
class ParsedClient : public TavloEngine::CloudWebService::RestClient
{
public:
    void Cleanup() override {}
    bool PerformGet() override { return false; }
    bool PerformPost() override { return false; }
    bool IsDone() override { return true; }
    void Abort() override {}
    uint32_t GetResponseStatus() override { return status; }
    TavloEngine::CloudWebService::WWWRestHeaderMap& GetEditableHeaders() override { return request; }
    const TavloEngine::CloudWebService::WWWRestHeaderMap& GetResponseHeaders() override { return response; }
    TavloEngine::CloudWebService::WWWRestHeaderMap request;
    TavloEngine::CloudWebService::WWWRestHeaderMap response;
    uint32_t status = 0;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using TavloEngine::CloudWebService::WWWRestClient;
    fuzz::Input input(data, size);
    const bool withError = (input.Byte() & 1) != 0;
    const char* text = reinterpret_cast<const char*>(input.Cursor());
    const size_t length = input.Remaining();
    const void* zero = withError ? memchr(text, 0, length) : nullptr;
    const size_t textLength = zero != nullptr ? size_t(static_cast<const char*>(zero) - text) : length;
    const std::string headerText(text, textLength);
    const std::string error = zero != nullptr ? std::string(text + textLength + 1, length - textLength - 1) : "";

    ParsedClient client;
    const bool anyLine = WWWRestClient::ParseHTTPHeaderString(headerText, client.response, client.status,
                                                              zero != nullptr ? error.c_str() : nullptr);
    if (anyLine == headerText.empty())
        abort();
    if (zero == nullptr && client.status == 0)
        abort(); // without an error text a missing status reads as 200
    for (const auto& entry : client.response)
    {
        for (const char c : entry.first)
            if (c >= 'a' && c <= 'z')
                abort();
        if (client.GetResponseHeader(entry.first) == nullptr)
            abort();
    }
    (void)client.GetResponseHeader("ETag");
    return 0;
}
