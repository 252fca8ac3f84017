#pragma once
// The proxy for a web request, from the environment: HTTP_PROXY / http_proxy for "http://" URLs,
// HTTPS_PROXY / https_proxy for "https://" ones (the upper-case name first).
#include <string>

// True when a proxy applies to the URL. The proxy keeps its scheme, host and port; user name and
// password written as "scheme://user:password@host" go to the credentials and leave the proxy.
// The caller passes both out strings empty.
bool GetProxyForURL(const std::string& url, std::string& proxy, std::string& credentials);
