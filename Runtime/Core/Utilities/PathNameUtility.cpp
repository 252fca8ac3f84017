#include "Runtime/Core/Utilities/PathNameUtility.h"

#include <cstring>

#include "Runtime/Core/Strings/StringUtility.h"

namespace
{
constexpr char kInvalidFilenameChars[] = "/?<>\\:*|\"";

inline char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

inline bool IsAsciiLetterOrDigit(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void AppendHexEscape(std::string& out, unsigned char c)
{
    static const char digits[] = "0123456789abcdef";
    out += '_';
    out += digits[c >> 4];
    out += digits[c & 15];
}

std::string WithForwardSlashes(std::string_view path)
{
    std::string s(path);
    ConvertSeparatorsToTavlo(s);
    return s;
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Cuts everything before the second '/' at or after from (the first when there is only one);
// cuts fallbackCut bytes when there is none.
void CutBeforeSecondSlash(std::string& s, size_t from, size_t fallbackCut)
{
    const size_t first = s.find('/', from);
    if (first == std::string::npos)
    {
        s.erase(0, fallbackCut < s.size() ? fallbackCut : s.size());
        return;
    }
    const size_t second = s.find('/', first + 1);
    s.erase(0, second != std::string::npos ? second : first);
}
} // namespace

std::string AppendPathName(std::string_view directory, std::string_view name)
{
    if (directory.empty())
        return std::string(name);
    if (name.empty())
        return std::string(directory);
    std::string result;
    result.reserve(directory.size() + name.size() + 1);
    result.append(directory);
    const bool dirSlash = directory.back() == '/';
    const bool nameSlash = name.front() == '/';
    if (dirSlash && nameSlash)
        result.append(name.substr(1));
    else
    {
        if (!dirSlash && !nameSlash)
            result += '/';
        result.append(name);
    }
    return result;
}

std::string PlatformAppendPathName(std::string_view directory, std::string_view name)
{
    return AppendPathName(directory, name);
}

std::string AppendPathNameExtension(std::string_view path, std::string_view extension)
{
    std::string result(path);
    if (!extension.empty())
    {
        result += '.';
        result.append(extension);
    }
    return result;
}

const char* GetPathNameExtension(const char* path, size_t length)
{
    for (size_t i = length; i > 0; --i)
    {
        const char c = path[i - 1];
        if (c == '/')
            break;
        if (c == '.')
            return path + i;
    }
    return "";
}

std::string GetPathNameExtension(std::string_view path)
{
    const size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] == '/')
        return std::string();
    return std::string(path.substr(dot + 1));
}

std::string DeletePathNameExtension(std::string_view path)
{
    const size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] == '/')
        return std::string(path);
    return std::string(path.substr(0, dot));
}

const char* GetLastPathNameComponent(const char* path, size_t length)
{
    for (size_t i = length; i > 0; --i)
        if (path[i - 1] == '/')
            return path + i;
    return path;
}

std::string GetLastPathNameComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PlatformGetLastPathNameComponent(std::string_view path)
{
    return GetLastPathNameComponent(path);
}

std::string DeleteLastPathNameComponent(std::string_view path)
{
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    if (end == 0)
        return std::string();
    size_t sep = end;
    while (sep > 0 && path[sep - 1] != '/')
        --sep;
    if (sep == 0)
        return std::string();
    size_t keep = sep - 1; // the separator itself
    while (keep > 0 && path[keep - 1] == '/')
        --keep;
    if (keep == 0)
        return "/";
    return std::string(path.substr(0, keep));
}

std::string PlatformDeleteLastPathNameComponent(std::string_view path)
{
    return DeleteLastPathNameComponent(path);
}

std::string DeleteLastPathNameComponentWithAnySlash(std::string_view path)
{
    return DeleteLastPathNameComponent(path);
}

std::string DeleteFirstPathNameComponent(std::string_view path)
{
    const size_t slash = path.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(slash + 1));
}

std::vector<std::string> FindSeparatedPathComponents(const char* text, size_t length, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            if (i > start)
                parts.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    return parts;
}

bool HasPathComponent(std::string_view path, std::string_view component)
{
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end - start == component.size())
        {
            bool equal = true;
            for (size_t i = 0; i < component.size() && equal; ++i)
                equal = ToLowerAscii(path[start + i]) == ToLowerAscii(component[i]);
            if (equal)
                return true;
        }
        start = end + 1;
    }
    return false;
}

std::string StandardizePathName(std::string_view path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return std::string(path.substr(1));
    return std::string(path);
}

bool IsPathNameVisible(std::string_view path)
{
    if (path.empty())
        return false;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '.' && (i == 0 || path[i - 1] == '/'))
            return false;
    return true;
}

void ConvertSeparatorsToTavlo(std::string& path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

void ConvertSeparatorsToTavlo(char* path)
{
    for (; path != nullptr && *path; ++path)
        if (*path == '\\')
            *path = '/';
}

// The platform's separator is '/' already.
void ConvertSeparatorsToPlatform(std::string&)
{
}

void ConvertSeparatorsToPlatform(char*)
{
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored)
{
    const char* p;
    if (anchored)
    {
        if (strncmp(path, prefix, prefixLength) != 0)
            return path;
        p = path + prefixLength;
    }
    else
    {
        const std::string_view haystack(path);
        const size_t at = haystack.find(std::string_view(prefix, prefixLength));
        if (at == std::string_view::npos)
            return path;
        p = path + at + prefixLength;
    }
    while (*p == '/')
        ++p;
    return p;
}

std::string RemoveMountpoint(std::string_view path)
{
    std::string s = WithForwardSlashes(path);

    if (StartsWith(s, "//?/"))
    {
        const bool unc = s.compare(4, 4, "UNC/") == 0;
        const size_t from = unc ? 9 : 5;
        const size_t fallback = unc ? 8 : 4;
        if (s.find(':', 4) != std::string::npos)
        {
            const size_t slash = s.find('/', from);
            s.erase(0, slash != std::string::npos ? slash : (fallback < s.size() ? fallback : s.size()));
        }
        else
            CutBeforeSecondSlash(s, from, fallback);
    }
    if (StartsWith(s, "//./"))
    {
        const size_t slash = s.find('/', 5);
        s.erase(0, slash != std::string::npos ? slash : 4);
    }
    if (StartsWith(s, "//"))
        CutBeforeSecondSlash(s, 3, 2);
    const size_t colon = s.find(':');
    if (colon != std::string::npos)
        s.erase(0, colon + 1);
    return s;
}

std::string FlattenRelativePath(std::string_view path, bool dropLeadingParents)
{
    std::string s = WithForwardSlashes(path);
    size_t dbl;
    while ((dbl = s.find("//")) != std::string::npos)
        s.erase(dbl, 1);
    if (s.empty())
        return s;

    const bool leadingSlash = s.front() == '/';
    const bool trailingSlash = s.back() == '/';
    std::vector<std::string_view> kept;
    const std::string_view view(s);
    size_t start = 0;
    while (start < view.size())
    {
        size_t end = view.find('/', start);
        if (end == std::string_view::npos)
            end = view.size();
        const std::string_view part = view.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            // Goes up over a real component; a ".." before it (or nothing) cannot be undone.
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!dropLeadingParents)
                kept.push_back(part);
            continue;
        }
        kept.push_back(part);
    }
    if (kept.empty())
        return std::string();

    std::string result;
    result.reserve(s.size() + 1);
    if (leadingSlash && !dropLeadingParents)
        result += '/';
    for (std::string_view part : kept)
    {
        result.append(part);
        result += '/';
    }
    if (!trailingSlash)
        result.pop_back();
    return result;
}

std::string FlattenRelativePathAndRemoveMountpoint(std::string_view path, bool dropLeadingParents)
{
    return FlattenRelativePath(RemoveMountpoint(path), dropLeadingParents);
}

std::string ReplaceDirectoryInPath(std::string_view path, std::string_view oldDirectory, std::string_view newDirectory)
{
    const std::string p = WithForwardSlashes(path);
    const std::string o = WithForwardSlashes(oldDirectory);
    if (!StartsWith(p, o))
        return std::string(path);
    return AppendPathName(WithForwardSlashes(newDirectory), std::string_view(p).substr(o.size()));
}

const char* GetInvalidFilenameChars()
{
    return kInvalidFilenameChars;
}

bool IsValidFileNameSymbol(char c)
{
    return c == '\0' || strchr(kInvalidFilenameChars, c) == nullptr;
}

int CheckValidFileNameDetail(std::string_view name)
{
    // An empty text cannot name a file.
    if (name.empty())
        return kFileNameInvalid;
    if (name.find_first_of("/\\") != std::string_view::npos)
        return kFileNameInvalid;
    const size_t firstDot = name.find('.');
    if (firstDot == 0)
        return kFileNameInvalid;
    // Device names, in lower case and directly followed by '.'.
    if (firstDot == 3 && (StartsWith(name, "prn") || StartsWith(name, "nul") || StartsWith(name, "con")))
        return kFileNameInvalid;
    if (firstDot == 4 && (StartsWith(name, "lpt") || StartsWith(name, "com")) && name[3] >= '0' && name[3] <= '9')
        return kFileNameInvalid;
    if (name.back() == ' ' || name.back() == '.')
        return kFileNameInvalid;
    if (name.front() == ' ')
        return kFileNameInvalidCharacters;
    for (char c : name)
        if (!IsValidFileNameSymbol(c))
            return kFileNameInvalidCharacters;
    return kFileNameValid;
}

bool CheckValidFileName(std::string_view name)
{
    return CheckValidFileNameDetail(name) == kFileNameValid;
}

std::string MakeFileNameValid(std::string_view name)
{
    if (name.empty())
        return std::string();
    size_t first = 0;
    while (first < name.size() && name[first] == ' ')
        ++first;
    std::string result(name.substr(first));
    if (!result.empty() && (result.back() == ' ' || result.back() == '.'))
        result.back() = '_';
    for (char& c : result)
        if (!IsValidFileNameSymbol(c))
            c = '_';
    if (CheckValidFileNameDetail(result) != kFileNameValid)
        return std::string();
    return result;
}

std::string EncodePath(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size();)
    {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsAsciiLetterOrDigit(c) || c == ' ')
        {
            out += char(c);
            ++i;
        }
        else if (c == '/')
        {
            out += '-';
            while (i < path.size() && path[i] == '/')
                ++i;
        }
        else if (c == '?')
            break;
        else if (c == '%' && i + 2 < path.size())
        {
            const int hi = HexDigitValue((path[i + 1]));
            const int lo = HexDigitValue((path[i + 2]));
            unsigned char decoded = static_cast<unsigned char>((hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo));
            if (decoded >= 'A' && decoded <= 'Z')
                decoded = static_cast<unsigned char>(decoded - 'A' + 'a');
            if (IsAsciiLetterOrDigit(decoded) || decoded == ' ')
                out += char(decoded);
            else if (decoded == '/')
                out += '-';
            else
                AppendHexEscape(out, decoded);
            i += 3;
        }
        else
        {
            AppendHexEscape(out, c);
            ++i;
        }
    }
    return out;
}

std::string DecodePath(std::string_view encoded)
{
    std::string out;
    out.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size();)
    {
        if (encoded[i] != '_')
        {
            out += encoded[i++];
            continue;
        }
        // A '_' without two bytes after it is copied as it is, with what follows.
        if (i + 2 >= encoded.size())
        {
            out.append(encoded.substr(i));
            break;
        }
        const int hi = HexDigitValue((encoded[i + 1]));
        const int lo = HexDigitValue((encoded[i + 2]));
        if (hi < 0)
            out += ' ';
        else if (lo < 0)
            out += char(hi);
        else
            out += char(hi * 16 + lo);
        i += 3;
    }
    return out;
}
