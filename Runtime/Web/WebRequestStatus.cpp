/*
 * Translates web error codes into messages and applies a request's redirect limit. OnRedirect
 * counts redirect statuses in m_Followed and compares the count with m_Limit, the two values that
 * SetRedirectLimit and GetRedirectsRemaining also work from. The codes returned here, 18 and 29,
 * have their texts in the table.
 */
#include "Runtime/Web/WebRequestStatus.h"

namespace
{
// Indexed by code minus 2, so the order matters: code 18 reads entry 16, "Redirect limit
// exceeded".
const char* const kWebErrorMessages[] = {
    "Unknown Error",
    "Backend Initialization Error",
    "Unsupported Protocol",
    "Malformed URL",
    "Cannot resolve proxy",
    "Cannot resolve destination host",
    "Cannot connect to destination host",
    "Access denied",
    "Generic/unknown HTTP error",
    "Unable to write data",
    "Unable to read data",
    "Out of memory",
    "Request timeout",
    "Error during HTTP POST transmission",
    "Unable to complete SSL connection",
    "Request aborted",
    "Redirect limit exceeded",
    "Received no data in response",
    "Destination host does not support SSL",
    "Failed to transmit data",
    "Failed to receive data",
    "Destination host has an erroneous SSL certificate",
    "Unable to load SSL Cipher for verification",
    "SSL CA certificate error",
    "Unrecognized content-encoding",
    "Login failed",
    "SSL shutdown failed",
    "Redirect limit is invalid",
    "Encountered invalid redirect (missing Location header?)",
    "Cannot modify request at this time",
    "Header name contains invalid characters",
    "Header value contains invalid characters",
    "Cannot override system-specified headers",
    "Request already transmitted",
    "Invalid HTTP Method",
    "Not implemented",
};
static_assert(sizeof(kWebErrorMessages) / sizeof(kWebErrorMessages[0]) == 36, "codes 2-37");
} // namespace

const char* GetWebErrorString(int code) { return code >= 2 && code <= 37 ? kWebErrorMessages[code - 2] : nullptr; }

int RedirectHelper::SetRedirectLimit(int32_t limit)
{
    // A limit equal to the count already followed is accepted and leaves none remaining; a refused
    // one leaves the old limit in force.
    if (limit > 128 || (limit >= 0 && uint32_t(limit) < m_Followed))
        return 29;
    m_Limit = limit < 0 ? kUnlimited : uint32_t(limit);
    return 0;
}

uint32_t RedirectHelper::GetRedirectsRemaining() const
{
    if (m_Limit == kUnlimited)
        return kUnlimited;
    // OnRedirect also counts the redirect that goes past the limit, so the plain unsigned
    // difference could wrap.
    return m_Limit > m_Followed ? m_Limit - m_Followed : 0;
}

int RedirectHelper::OnRedirect(int64_t status)
{
    if (!StatusHelper::IsRedirectCode(status))
        return 0;
    // With a limit of 32 the 32nd redirect still returns 0 and the 33rd returns 18.
    ++m_Followed;
    return m_Limit != kUnlimited && m_Followed > m_Limit ? 18 : 0;
}
