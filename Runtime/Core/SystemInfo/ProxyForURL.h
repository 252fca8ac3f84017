#pragma once
// The platform's proxy for a URL, which the shared download code asks. Each shell defines it
// (Lumbrel's in Platform/Linux/ProxyLinux.cpp, which is part of the engine library); a shell
// linked beside that one installs its own lookup through SystemInfoProvider.h.
#include <string>

// True when a proxy applies to the URL: proxy gets the text libcurl takes for it, credentials the user
// name and password ("user:password") when the configuration has them. The caller passes both
// out strings empty.
bool GetProxyForURL(const std::string& url, std::string& proxy, std::string& credentials);
