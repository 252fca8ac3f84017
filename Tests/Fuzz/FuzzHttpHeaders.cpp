// Header text as a server sends it, in the chunks the transfer hands over (one line each, or any
// split): parsed into a response's store, every name looked up, the status and redirect decision
// taken; and caller headers set from arbitrary names and values. Input: a status (two bytes), a
// split flag, then the text; the first zero byte splits it into a name and a value for the set.
#include "Runtime/Web/WebRequestStatus.h"
#include "Tests/Fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

namespace
{
void WriteSeeds(const std::string& folder)
{
    const char* const kResponses[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: /b\r\nSet-Cookie: a\r\nset-cookie: b\r\n\r\n",
        "HTTP/1.1 307 Temporary Redirect\r\nLocation:\r\nX-Spaces: v  \r\n\r\n",
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n",
    };
    const uint16_t kStatuses[] = {200, 302, 307, 101};
    for (int i = 0; i < 4; ++i)
    {
        fuzz::Bytes seed;
        fuzz::Append(seed, kStatuses[i]);
        seed.push_back(uint8_t(i & 1));
        seed.insert(seed.end(), kResponses[i], kResponses[i] + strlen(kResponses[i]));
        fuzz::WriteSeed(folder, "response" + std::to_string(i), seed);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const int status = input.Byte() | (input.Byte() << 8);
    const bool byLine = (input.Byte() & 1) != 0;
    const char* text = reinterpret_cast<const char*>(input.Cursor());
    const size_t length = input.Remaining();

    ResponseHelper response;
    response.SetStatusCode(status);
    if (byLine)
    {
        size_t start = 0;
        for (size_t i = 0; i < length; ++i)
            if (text[i] == '\n')
            {
                response.headers.SetAllHeaders(text + start, i + 1 - start);
                start = i + 1;
            }
        if (start < length)
            response.headers.SetAllHeaders(text + start, length - start);
    }
    else
        response.headers.SetAllHeaders(text, length);
    for (const auto& entry : response.headers.GetHeaders())
        if (response.headers.Get(entry.first) == nullptr)
            abort(); // every stored name is found again
    RedirectHelper redirect;
    if (response.IsRedirect())
    {
        redirect.OnRedirect(status);
        response.headers.Get("Location");
    }
    (void)response.IsComplete();
    (void)RedirectHelper::RevertToGet(status);

    const void* zero = memchr(text, 0, length);
    const size_t nameLength = zero != nullptr ? size_t(static_cast<const char*>(zero) - text) : length / 2;
    const std::string name(text, nameLength);
    const std::string value = nameLength < length ? std::string(text + nameLength + 1, length - nameLength - 1) : "";
    HeaderHelper request;
    if (request.Set(name, value, true) == 0 && request.Get(name) == nullptr)
        abort();
    return 0;
}
