/*
 * Stores HTTP headers in a map that ignores letter case and converts them to and from header text.
 * Set passes a name and value on to SetUnvalidated only after the HttpHelper tests; received text
 * reaches the same SetUnvalidated through SetAllHeaders and the parser, without those tests.
 * Lookup, merging and output order all rest on ci_less.
 */
#include "Runtime/Web/WebRequestHeaders.h"

#include <cstring>

namespace
{
char Fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool AllWhitespace(const char* data, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (!IsWhitespace(data[i]))
            return false;
    return true;
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    const size_t n = strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}
} // namespace

// Compares folded bytes as unsigned, so bytes above 127 sort after ASCII, and puts a name before
// any longer one it is a prefix of. Names that differ only in case are neither less nor greater,
// so "Date" and "DATE" share one map entry.
bool detail::ci_less::operator()(const std::string& a, const std::string& b) const
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char ca = static_cast<unsigned char>(Fold(a[i]));
        const unsigned char cb = static_cast<unsigned char>(Fold(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

const char HttpHelper::kSeparatorChars[] = "()<>@,;:\\\"/[]?={}";
const char* const HttpHelper::kResponseHeadersWithComments[] = {"User-Agent"};
// The header declares this array without a bound, so kInvalidHeaderNameCount there has to change
// with the list; Set loops up to that count.
const char* const HttpHelper::kInvalidHeaderNames[] = {
    "Accept-Charset", "Access-Control-Request-Headers", "Access-Control-Request-Method", "Connection",
    "Content-Length", "Date", "DNT", "Expect", "Host", "Keep-Alive", "Origin", "Referer", "TE", "Trailer",
    "Transfer-Encoding", "Upgrade", "User-Agent", "Via", "X-Tavlo-Version"};

// An empty name passes this test, which is why Set checks for it separately.
bool HttpHelper::IsHeaderNameValid(const std::string& name)
{
    for (char c : name)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 33 || u > 126 || strchr(kSeparatorChars, c) != nullptr)
            return false;
    }
    return true;
}

// One pass tracks whether it is inside quotes and how deeply comments are nested; both must be
// closed at the end. Parentheses within quotes are plain text and do not count towards the depth.
bool HttpHelper::IsHeaderValueValid(const std::string& value, bool commentsAllowed)
{
    bool quoted = false;
    int depth = 0;
    const size_t n = value.size();
    for (size_t i = 0; i < n; ++i)
    {
        const char c = value[i];
        if (c == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (c == '\\')
        {
            if (!quoted)
                return false;
            ++i; // the escaped byte is taken as it is
            continue;
        }
        if (c == '\r')
        {
            // Outside an escape, CR is accepted only in a folded line, where LF and then a space
            // or tab follow, so CR LF at the end of the value fails.
            if (i + 2 >= n || value[i + 1] != '\n' || (value[i + 2] != ' ' && value[i + 2] != '\t'))
                return false;
            i += 2;
            continue;
        }
        if (!quoted && c == '(')
        {
            if (!commentsAllowed)
                return false;
            ++depth;
            continue;
        }
        if (!quoted && c == ')')
        {
            if (depth == 0)
                return false;
            --depth;
        }
        // As a signed char a byte from 128 up is negative, so the test below 32 rejects it
        // together with control characters, including a tab outside a fold.
        const signed char s = static_cast<signed char>(c);
        if (s < 32 || s == 127)
            return false;
    }
    return !quoted && depth == 0;
}

bool HttpHelper::IsCommentAllowedInHeader(const std::string& name)
{
    for (int i = 0; i < kResponseHeadersWithCommentsLen; ++i)
        if (EqualsIgnoringCase(name, kResponseHeadersWithComments[i]))
            return true;
    return false;
}

const std::string* HeaderHelper::Get(const std::string& name) const
{
    const auto it = m_Headers.find(name);
    return it != m_Headers.end() ? &it->second : nullptr;
}

int HeaderHelper::Set(const std::string& name, const std::string& value, bool replace)
{
    if (name.empty() || !HttpHelper::IsHeaderNameValid(name))
        return 32;
    if (!HttpHelper::IsHeaderValueValid(value, false))
        return 33;
    // Exact spelling: the store ignores case, this list does not.
    for (int i = 0; i < HttpHelper::kInvalidHeaderNameCount; ++i)
        if (name == HttpHelper::kInvalidHeaderNames[i])
            return 34;
    SetUnvalidated(name, value, replace);
    return 0;
}

void HeaderHelper::SetUnvalidated(const std::string& name, const std::string& value, bool replace)
{
    const auto it = m_Headers.find(name);
    if (it == m_Headers.end())
        m_Headers.emplace(name, value);
    else if (replace)
        it->second = value;
    else
        it->second += "," + value;
}

std::string HeaderHelper::GetAllHeaders() const
{
    std::string text;
    for (const auto& [name, value] : m_Headers)
        text += name + ": " + value + "\r\n";
    return text;
}

void HeaderHelper::SetAllHeaders(const char* text)
{
    if (text != nullptr)
        SetAllHeaders(text, strlen(text));
}

void HeaderHelper::SetAllHeaders(const char* data, size_t length)
{
    if (data == nullptr || AllWhitespace(data, length))
        return;
    // Nothing is cleared first, so the new text merges into the headers already stored.
    ParseAndSetAllHeaders(data, length);
}

void HeaderHelper::ParseAndSetAllHeaders(const char* data, size_t length)
{
    const char* cursor = data;
    size_t remaining = length;
    while (remaining > 0)
    {
        // The next colon; text of a line without one (the status line) is dropped at its line end.
        size_t colon = 0;
        bool found = false;
        for (size_t i = 0; i < remaining; ++i)
        {
            if (cursor[i] == ':')
            {
                colon = i;
                found = true;
                break;
            }
            if (i + 1 < remaining && (cursor[i + 1] == '\r' || cursor[i + 1] == '\n'))
            {
                cursor += i + 1;
                remaining -= i + 1;
                // The loop's increment wraps this to 0, so the scan restarts at the moved cursor
                // and colon is counted from there.
                i = size_t(-1);
            }
        }
        // After a dropped line the colon offset can still include part of its line break. For
        // "OK\r\nA: b" the scan stops with the cursor on LF and colon at 2; one byte is skipped,
        // colon becomes 1 and the name is "A".
        size_t skipped = 0;
        while (skipped < remaining && (cursor[skipped] == '\r' || cursor[skipped] == '\n'))
            ++skipped;
        cursor += skipped;
        remaining -= skipped;
        if (!found || colon < skipped)
            return;
        colon -= skipped;
        const std::string name(cursor, colon);
        size_t lineEnd = colon + 1;
        while (lineEnd < remaining && cursor[lineEnd] != '\r' && cursor[lineEnd] != '\n')
            ++lineEnd;
        size_t valueStart = colon + 1;
        while (valueStart < lineEnd && (cursor[valueStart] == ' ' || cursor[valueStart] == '\t'))
            ++valueStart;
        // An empty value replaces what is stored under the name, while any other value is appended
        // to it.
        if (valueStart >= lineEnd)
            SetUnvalidated(name, std::string(), true);
        else
            SetUnvalidated(name, std::string(cursor + valueStart, lineEnd - valueStart), false);
        size_t next = lineEnd;
        while (next < remaining && (cursor[next] == '\r' || cursor[next] == '\n'))
            ++next;
        cursor += next;
        remaining -= next;
    }
}
