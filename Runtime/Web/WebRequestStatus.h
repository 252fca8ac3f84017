#pragma once
// A response's status and headers, the redirect policy of a request, and the web error codes with
// their messages.
#include <cstdint>
#include <string>

#include "Runtime/Web/WebRequestHeaders.h"

// The message of a web error code (2-37), or null.
const char* GetWebErrorString(int code);

class StatusHelper
{
public:
    virtual ~StatusHelper() = default;
    virtual int64_t GetStatusCode() const { return m_Status; }
    virtual void SetStatusCode(int64_t status) { m_Status = status; }
    virtual bool IsError() const { return m_Status >= HttpHelper::kFirstErrorCode; }
    // A final answer: no redirect, and no interim 100 or 101.
    virtual bool IsComplete() const { return !IsRedirect() && m_Status != 100 && m_Status != 101; }
    virtual bool IsRedirect() const { return IsRedirectCode(m_Status); }

    static bool IsRedirectCode(int64_t status)
    {
        return status >= HttpHelper::kFirstRedirectCode && status <= HttpHelper::kLastRedirectCode && status != 304 &&
               status != 306;
    }

private:
    int64_t m_Status = 0;
};

struct ResponseHelper : StatusHelper
{
    HeaderHelper headers;
};

class RedirectHelper
{
public:
    static constexpr uint32_t kUnlimited = 4294967295u;

    RedirectHelper() { SetRedirectLimit(32); }
    // 0, or 29 for a limit above 128 or below the redirects already followed; negative is unlimited.
    int SetRedirectLimit(int32_t limit);
    uint32_t GetRedirectLimit() const { return m_Limit; }
    uint32_t GetRedirectsFollowed() const { return m_Followed; }
    uint32_t GetRedirectsRemaining() const;
    // 0 for no redirect or one within the limit (counted), 18 past it.
    int OnRedirect(int64_t status);
    static bool RevertToGet(int64_t status)
    {
        return status >= HttpHelper::kFirstDowngradeToGetRedirectCode &&
               status <= HttpHelper::kLastDowngradeToGetRedirectCode;
    }

private:
    uint32_t m_Limit = 32;
    uint32_t m_Followed = 0;
};
