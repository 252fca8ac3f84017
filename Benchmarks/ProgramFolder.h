#pragma once
// Folders a benchmark program makes for its files, removed with everything in them when the
// program exits normally, so that runs of tools/bench leave nothing behind.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Makes a folder from a mkdtemp pattern ("/tmp/NameXXXXXX"); empty when it cannot be made.
inline std::string MakeProgramFolder(std::string pattern)
{
    struct Folders
    {
        std::vector<std::string> paths;
        ~Folders()
        {
            for (const std::string& path : paths)
            {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        }
    };
    static Folders folders;
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    folders.paths.push_back(pattern);
    return pattern;
}
