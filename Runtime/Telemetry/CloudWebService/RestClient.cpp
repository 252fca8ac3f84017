#include "Runtime/Telemetry/CloudWebService/RestClient.h"

#include <cstdlib>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Telemetry/CloudWebService/RestDownloader.h"
#include "Runtime/Web/WWW.h"

namespace TavloEngine
{
namespace CloudWebService
{
namespace
{
std::string ToUpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// The leading decimal number of text, 0 when it starts otherwise; bounded so that it cannot wrap.
uint32_t LeadingNumber(const char* text)
{
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        value = value * 10 + uint64_t(*text - '0');
        if (value > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    return uint32_t(value);
}
} // namespace

void RestClient::SetRequestHeader(const std::string& name, const std::string& value)
{
    GetEditableHeaders()[name] = value;
}

const std::string* RestClient::GetRequestHeader(const std::string& name)
{
    WWWRestHeaderMap& headers = GetEditableHeaders();
    const auto found = headers.find(name);
    return found != headers.end() ? &found->second : nullptr;
}

const std::string* RestClient::GetResponseHeader(const std::string& name)
{
    const WWWRestHeaderMap& headers = GetResponseHeaders();
    auto found = headers.find(name);
    if (found == headers.end())
        found = headers.find(ToUpperAscii(name));
    return found != headers.end() ? &found->second : nullptr;
}

WWWRestClient::~WWWRestClient()
{
    m_RequestHeaders.clear();
    Cleanup();
}

void WWWRestClient::ReleaseWWW()
{
    if (m_WWW != nullptr)
    {
        m_WWW->Release();
        m_WWW = nullptr;
    }
}

void WWWRestClient::Cleanup()
{
    m_ResponseStatus = 0;
    m_ResponseState = 0;
    m_ResponseHeaders.clear();
    ReleaseWWW();
    if (m_Downloader != nullptr)
        m_Downloader->ClearDone();
}

bool WWWRestClient::PerformWWW()
{
    Cleanup();
    m_WWW = WWW::Create(m_Url, m_BodyData, m_BodyData != nullptr ? int(m_BodyLength) : -1, m_RequestHeaders, false,
                        Hash128(), 0);
    return m_WWW != nullptr;
}

bool WWWRestClient::IsDone()
{
    return m_WWW != nullptr && m_WWW->IsDone();
}

void WWWRestClient::ParseResponseIfDone()
{
    if (m_WWW == nullptr || m_ResponseState != 0 || !m_WWW->IsDone())
        return;
    ParseHTTPHeaderString(m_WWW->GetResponseHeaders(), m_ResponseHeaders, m_ResponseStatus, m_WWW->GetError());
    m_ResponseState = m_ResponseStatus >= 200 && m_ResponseStatus <= 204 ? 1 : 2;
}

void WWWRestClient::PlayerLoopHandler()
{
    if (m_Downloader == nullptr || m_WWW == nullptr)
        return;
    const bool done = m_WWW->IsDone();
    if (!done && m_WWW->GetError() == nullptr)
        return;
    ParseResponseIfDone();
    RestDownloader* downloader = m_Downloader;
    if (done && m_ResponseState == 1)
    {
        const uint8_t* data = m_WWW->GetData();
        const size_t size = m_WWW->GetSize();
        // Even an empty body reaches the downloader, so that a file download replaces the old file.
        downloader->OnReceiveData(data, data != nullptr ? size : 0);
        ReleaseWWW();
        downloader->OnCompleteContent();
    }
    else
    {
        if (m_ResponseState == 0)
            m_ResponseStatus = LeadingNumber(m_WWW->GetError());
        ReleaseWWW();
        downloader->OnAbort();
    }
}

uint32_t WWWRestClient::GetResponseStatus()
{
    ParseResponseIfDone();
    return m_ResponseStatus;
}

const WWWRestHeaderMap& WWWRestClient::GetResponseHeaders()
{
    ParseResponseIfDone();
    return m_ResponseHeaders;
}

bool WWWRestClient::UpdateResponseInfo()
{
    ParseResponseIfDone();
    return m_ResponseState == 1;
}

bool WWWRestClient::ParseHTTPHeaderString(const std::string& text, WWWRestHeaderMap& headers, uint32_t& status,
                                          const char* error)
{
    status = 0;
    bool headerStored = false;
    size_t lines = 0;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lines;
        if (!headerStored && line.compare(0, 4, "HTTP") == 0)
        {
            // The second space-separated part; an empty part (two spaces) reads as 0.
            const size_t space = line.find(' ');
            if (space != std::string::npos)
                status = LeadingNumber(line.c_str() + space + 1);
            continue;
        }
        const size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        headers[ToUpperAscii(line.substr(0, colon))] = line.substr(colon + 2);
        headerStored = true;
    }
    if (error != nullptr)
        status = LeadingNumber(error);
    else if (status == 0)
        status = 200;
    return lines != 0;
}

} // namespace CloudWebService
} // namespace TavloEngine
