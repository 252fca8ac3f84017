/*
 * Creates a uniquely named directory and deletes it recursively on destruction, along with
 * directories left behind by death-test children. The two sides meet only through names: a child
 * puts its parent's process id into its folder's name, and the parent's destructor looks for its
 * own id among the entries of the base folder. TMPDIR must therefore stay the same from
 * construction to destruction.
 */
#include "Tests/Support/TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
std::string TemporaryBase()
{
    const char* base = getenv("TMPDIR");
    return base != nullptr && *base != 0 ? base : "/tmp";
}

// A death test's child ends without running destructors, so its folders carry the test process's
// id and that process removes them when its own folder goes.
std::string ChildPrefix(pid_t parent)
{
    // The closing dash ends the number, so the prefix of process 12 does not match a folder of
    // process 123.
    return "tavlo-test-child" + std::to_string(parent) + "-";
}
} // namespace

TemporaryFolder::TemporaryFolder()
{
    const bool deathTestChild = !GTEST_FLAG_GET(internal_run_death_test).empty();
    std::string pattern =
        TemporaryBase() + "/" + (deathTestChild ? ChildPrefix(getppid()) : std::string("tavlo-test-")) + "XXXXXX";
    // mkdtemp overwrites the six X's in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "could not create a temporary folder from " << pattern;
    m_Path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // The overloads taking an error code report failures without throwing, as a destructor needs.
    std::filesystem::remove_all(m_Path, ignored);
    const std::string prefix = ChildPrefix(getpid());
    for (std::filesystem::directory_iterator entry(TemporaryBase(), ignored), end; !ignored && entry != end;
         entry.increment(ignored))
        if (entry->path().filename().string().rfind(prefix, 0) == 0)
            std::filesystem::remove_all(entry->path(), ignored);
}

std::string TemporaryFolder::WriteFile(const std::string& relative, const std::string& contents) const
{
    const std::string path = PathOf(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), std::streamsize(contents.size()));
    return path;
}

std::string TemporaryFolder::ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
