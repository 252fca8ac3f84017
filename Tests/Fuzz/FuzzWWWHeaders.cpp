// Header lines as a server sends them, through the direct download's header path: the announced
// length and the reservation it makes, the header text the lines accumulate into and the status
// error read from it after every line; and the rest of the input as an escaped URL. Input: a byte
// giving the length of the URL part, the URL part, then the header text (split at line feeds).
#include "Runtime/Web/WWW.h"
#include "Tests/Fuzz/FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void WriteSeeds(const std::string& folder)
{
    // The responses the loopback server of the download tests sends, a redirect before a failure,
    // and announcements past every size.
    const char* const kResponses[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n",
        "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: /b\r\n\r\nHTTP/1.1 500 Internal Server Error\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length:1000000000000000\r\n\r\n",
    };
    const char* const kUrls[] = {"a%41b", "a%4", "a%", "%zz", "http://h/p%20q"};
    for (int i = 0; i < 5; ++i)
    {
        fuzz::Bytes seed;
        seed.push_back(uint8_t(strlen(kUrls[i])));
        seed.insert(seed.end(), kUrls[i], kUrls[i] + strlen(kUrls[i]));
        seed.insert(seed.end(), kResponses[i], kResponses[i] + strlen(kResponses[i]));
        fuzz::WriteSeed(folder, "response" + std::to_string(i), seed);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const size_t urlLength = input.Byte();
    const size_t take = urlLength < input.Remaining() ? urlLength : input.Remaining();
    const std::string url(reinterpret_cast<const char*>(input.Cursor()), take);
    input.Skip(take);
    const std::string decoded = DecodeEscapedURL(url);
    if (decoded.size() > url.size())
        abort();

    const char* text = reinterpret_cast<const char*>(input.Cursor());
    const size_t length = input.Remaining();
    std::string headers;
    std::string error;
    for (size_t start = 0; start < length;)
    {
        const char* newline = static_cast<const char*>(memchr(text + start, '\n', length - start));
        const size_t end = newline != nullptr ? size_t(newline - text) + 1 : length;
        const std::string line(text + start, end - start); // a NUL-terminated copy, as the transfer makes
        uint64_t announced = 0;
        if (WWWParseContentLength(line.c_str(), announced) && WWWReservationForAnnouncedLength(announced) > (64u << 20))
            abort();
        headers += line;
        headers += "\r\n";
        std::string status;
        if (WWWStatusErrorFromResponseHeaders(headers, status) && status.empty())
            abort();
        start = end;
    }
    return 0;
}
