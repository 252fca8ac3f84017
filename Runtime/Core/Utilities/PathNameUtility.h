#pragma once
// Pure operations on path names: joining, splitting, extensions, prefixes, flattening of "." and
// "..", file-name checks and the one-way flattening of URL-like paths into one file name. '/' is
// the only separator (the platform's too); a backslash becomes '/' only where a function says so.
// Nothing here touches the disk; everything is thread-safe. UTF-8 passes through untouched.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

std::string AppendPathName(std::string_view directory, std::string_view name);
std::string PlatformAppendPathName(std::string_view directory, std::string_view name);
// path + "." + extension; path alone when the extension is empty.
std::string AppendPathNameExtension(std::string_view path, std::string_view extension);

// Text after the last '.' of the last component, or empty.
std::string GetPathNameExtension(std::string_view path);
// Pointer to the extension inside path (or to an empty text).
const char* GetPathNameExtension(const char* path, size_t length);
std::string DeletePathNameExtension(std::string_view path);

// Text after the last '/', or the whole path.
std::string GetLastPathNameComponent(std::string_view path);
std::string PlatformGetLastPathNameComponent(std::string_view path);
const char* GetLastPathNameComponent(const char* path, size_t length);

// The parent: 'a/b/c' gives 'a/b', 'a/b/' and 'a//b' give 'a', '/a' gives '/', 'a' gives ''.
std::string DeleteLastPathNameComponent(std::string_view path);
std::string PlatformDeleteLastPathNameComponent(std::string_view path);
std::string DeleteLastPathNameComponentWithAnySlash(std::string_view path);
// Text after the first '/', or empty.
std::string DeleteFirstPathNameComponent(std::string_view path);

// The non-empty pieces between separators (also used to split text into lines).
std::vector<std::string> FindSeparatedPathComponents(const char* text, size_t length, char separator);
// Whether a '/'-separated component equals component, ignoring ASCII case.
bool HasPathComponent(std::string_view path, std::string_view component);
// Drops one leading '/' unless the path is "/" or begins with "//".
std::string StandardizePathName(std::string_view path);
// False for an empty path or one with a component beginning with '.'.
bool IsPathNameVisible(std::string_view path);

void ConvertSeparatorsToTavlo(std::string& path);
void ConvertSeparatorsToTavlo(char* path);
void ConvertSeparatorsToPlatform(std::string& path);
void ConvertSeparatorsToPlatform(char* path);

// Past prefix and the '/'s after it. Anchored: only when path begins with prefix; otherwise at the
// prefix's first occurrence. Without a match the path is returned as it is.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored);
// Without its volume, device or share prefix: '//server/share/dir' gives '/dir', 'C:/dir' '/dir'.
std::string RemoveMountpoint(std::string_view path);
// Resolves "." and ".."; a ".." that cannot go up stays (or is dropped with dropLeadingParents).
std::string FlattenRelativePath(std::string_view path, bool dropLeadingParents = false);
std::string FlattenRelativePathAndRemoveMountpoint(std::string_view path, bool dropLeadingParents = false);
// newDirectory joined with what follows oldDirectory; path unchanged when it does not begin with it.
std::string ReplaceDirectoryInPath(std::string_view path, std::string_view oldDirectory, std::string_view newDirectory);

enum FileNameValidity
{
    kFileNameValid = 0,
    kFileNameInvalid = 1,          // cannot be a file name
    kFileNameInvalidCharacters = 2 // begins with a space or holds a forbidden character
};
const char* GetInvalidFilenameChars();
bool IsValidFileNameSymbol(char c);
bool CheckValidFileName(std::string_view name);
int CheckValidFileNameDetail(std::string_view name);
// A repaired name, or empty when it cannot be repaired.
std::string MakeFileNameValid(std::string_view name);

// One file name from a URL-like path (cache file names depend on the exact output).
std::string EncodePath(std::string_view path);
// Turns each "_hh" back into its byte; '-' stays '-'.
std::string DecodePath(std::string_view encoded);
