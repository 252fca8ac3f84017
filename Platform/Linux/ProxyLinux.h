#pragma once
// The proxy for a web request, from the environment: HTTP_PROXY / http_proxy for "http://" URLs,
// HTTPS_PROXY / https_proxy for "https://" ones (the upper-case name first).
// GetProxyForURL (declared with the engine's system queries): the proxy keeps its scheme, host and
// port; user name and password written as "scheme://user:password@host" go to the credentials and
// leave the proxy.
#include "Runtime/Core/SystemInfo/ProxyForURL.h"
