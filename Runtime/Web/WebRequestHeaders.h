#pragma once
// The header store of web requests: one for the headers a request sends, one per response for the
// headers received. Names are ordered and matched without letter case (ASCII folding, no locale);
// a key keeps the spelling it was first stored with. Headers set by callers are checked against
// the HTTP token and value rules and a list of names only the system may set; received text is
// parsed line by line and repeated names merge with ",".
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace detail
{
struct ci_less
{
    bool operator()(const std::string& a, const std::string& b) const;
};
} // namespace detail

struct HttpHelper
{
    static const char kSeparatorChars[];
    static const char* const kResponseHeadersWithComments[];
    static const int kResponseHeadersWithCommentsLen = 1;
    static const char* const kInvalidHeaderNames[];
    static const int kInvalidHeaderNameCount = 19;

    static constexpr int64_t kFirstCode = 100;
    static constexpr int64_t kLastCode = 505;
    static constexpr int64_t kFirstRedirectCode = 300;
    static constexpr int64_t kLastRedirectCode = 307;
    static constexpr int64_t kFirstDowngradeToGetRedirectCode = 302;
    static constexpr int64_t kLastDowngradeToGetRedirectCode = 303;
    static constexpr int64_t kFirstErrorCode = 400;
    static constexpr int64_t kLastErrorCode = 505;

    static bool IsHeaderNameValid(const std::string& name);
    static bool IsHeaderValueValid(const std::string& value, bool commentsAllowed);
    static bool IsCommentAllowedInHeader(const std::string& name);
};

class HeaderHelper
{
public:
    typedef std::map<std::string, std::string, detail::ci_less> Headers;

    // The stored value, or null when the name is absent.
    const std::string* Get(const std::string& name) const;
    // Checked set: 0, or web error 32 (name), 33 (value) or 34 (a name only the system sets).
    int Set(const std::string& name, const std::string& value, bool replace);
    void SetUnvalidated(const std::string& name, const std::string& value, bool replace);
    std::string GetAllHeaders() const;
    void SetAllHeaders(const char* text);
    void SetAllHeaders(const char* data, size_t length);
    void ParseAndSetAllHeaders(const char* data, size_t length);

    const Headers& GetHeaders() const { return m_Headers; }
    size_t GetCount() const { return m_Headers.size(); }

private:
    Headers m_Headers;
};
