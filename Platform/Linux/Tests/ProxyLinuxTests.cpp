/*
 * Checks how GetProxyForURL picks a proxy variable by the URL's scheme and splits its value into
 * proxy and credentials. The environment belongs to the whole process, so the fixture saves and
 * clears the variables before a test body sets its own. One test runs a table of single-variable
 * cases; the other sets both spellings at once to see which is taken.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/Linux/ProxyLinux.h"

namespace
{
// The loops' bound of 4 and the sizes of m_Saved and m_WasSet must grow with this list.
const char* const kProxyVariables[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy"};

// Every test starts with none of the proxy variables set and leaves them as it found them.
class ProxyLinuxTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (size_t i = 0; i < 4; ++i)
        {
            const char* value = getenv(kProxyVariables[i]);
            m_Saved[i] = value ? std::string(value) : std::string();
            // Kept apart from the text, since a variable set to an empty value and one not set
            // both save an empty string.
            m_WasSet[i] = value != nullptr;
            unsetenv(kProxyVariables[i]);
        }
    }
    void TearDown() override
    {
        for (size_t i = 0; i < 4; ++i)
        {
            // Also removes what a body leaves behind, such as http_proxy in the second test.
            if (m_WasSet[i])
                setenv(kProxyVariables[i], m_Saved[i].c_str(), 1);
            else
                unsetenv(kProxyVariables[i]);
        }
    }

    std::string m_Saved[4];
    bool m_WasSet[4] = {};
};

struct ProxyCase
{
    const char* variable;
    const char* value;
    const char* url;
    // Where this is false, both output strings are still compared and must be empty.
    bool found;
    const char* proxy;
    const char* credentials;
};

TEST_F(ProxyLinuxTest, ParsesTheVariableOfTheURLsScheme)
{
    const ProxyCase cases[] = {
        {"HTTP_PROXY", "http://proxy.local:8080", "http://example.org/a", true, "http://proxy.local:8080", ""},
        {"HTTP_PROXY", "http://user:pw@host:3128", "http://example.org/", true, "http://host:3128", "user:pw"},
        {"http_proxy", "socks5://u@h:1", "http://example.org/", true, "socks5://h:1", "u"},
        {"HTTPS_PROXY", "https://a:b@secure:443", "https://example.org/", true, "https://secure:443", "a:b"},
        {"https_proxy", "http://plain:80", "https://example.org/", true, "http://plain:80", ""},
        // Only an '@' after the scheme separates credentials.
        {"HTTP_PROXY", "us@r://host:1", "http://example.org/", true, "us@r://host:1", ""},
        {"HTTP_PROXY", "proxy.local:8080", "http://example.org/", false, "", ""},
        {"HTTP_PROXY", "http://proxy:1", "ftp://example.org/", false, "", ""},
        {"HTTP_PROXY", "http://proxy:1", "https://example.org/", false, "", ""},
        {"HTTPS_PROXY", "http://proxy:1", "http://example.org/", false, "", ""},
    };
    for (const ProxyCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value + " for " + c.url);
        setenv(c.variable, c.value, 1);
        std::string proxy, credentials;
        EXPECT_EQ(c.found, GetProxyForURL(c.url, proxy, credentials));
        EXPECT_EQ(c.proxy, proxy);
        EXPECT_EQ(c.credentials, credentials);
        // Without this, HTTP_PROXY from the second row would still be set in the http_proxy row
        // and win over it.
        unsetenv(c.variable);
    }
}

TEST_F(ProxyLinuxTest, UpperCaseVariableWinsAndNoneSetMeansNoProxy)
{
    std::string proxy, credentials;
    EXPECT_FALSE(GetProxyForURL("http://example.org/", proxy, credentials));

    // The lower-case name is set first and differs in value, so the result shows which variable
    // was read.
    setenv("http_proxy", "http://lower:1", 1);
    setenv("HTTP_PROXY", "http://upper:2", 1);
    EXPECT_TRUE(GetProxyForURL("http://example.org/", proxy, credentials));
    EXPECT_EQ("http://upper:2", proxy);

    unsetenv("HTTP_PROXY");
    proxy.clear();
    EXPECT_TRUE(GetProxyForURL("http://example.org/", proxy, credentials));
    EXPECT_EQ("http://lower:1", proxy);
}
} // namespace
