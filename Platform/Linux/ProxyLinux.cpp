#include "Platform/Linux/ProxyLinux.h"

#include <cstdlib>

#include "Runtime/Core/SystemInfo/SystemInfoProvider.h"

namespace
{
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

const char* GetEither(const char* upper, const char* lower)
{
    const char* value = getenv(upper);
    return value ? value : getenv(lower);
}
} // namespace

bool GetProxyForURL(const std::string& url, std::string& proxy, std::string& credentials)
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getProxyForURL))
        return provided(url, proxy, credentials);
    const char* value = nullptr;
    if (StartsWith(url, "http://"))
        value = GetEither("HTTP_PROXY", "http_proxy");
    else if (StartsWith(url, "https://"))
        value = GetEither("HTTPS_PROXY", "https_proxy");
    if (value == nullptr)
        return false;

    const std::string setting(value);
    const size_t schemeEnd = setting.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    proxy = setting;
    const size_t hostStart = schemeEnd + 3;
    const size_t at = setting.find('@', hostStart);
    if (at == std::string::npos)
        return true;
    credentials = setting.substr(hostStart, at - hostStart);
    proxy = setting.substr(0, hostStart) + setting.substr(at + 1);
    return true;
}
