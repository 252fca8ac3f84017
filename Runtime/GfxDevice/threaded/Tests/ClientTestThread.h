#pragma once
// Helpers of the threaded-client tests: the client's side runs on a thread of its own, bounded in
// time, and call logs compare without the addresses of proxies and real objects.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

// Runs fn on another thread; a wait on the render thread that does not end within a generous bound
// ends the program, as a hang cannot be undone.
inline void RunClientThreadBounded(const std::function<void()>& fn)
{
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
    {
        fprintf(stderr, "a client wait on the render thread did not end\n");
        abort();
    }
    thread.join();
}

// The log with every address replaced by "P", except those keep says to leave.
inline std::vector<std::string> ClientCallsWithoutAddresses(const std::vector<std::string>& calls,
                                                            bool (*keep)(const std::string&) = nullptr)
{
    std::vector<std::string> result;
    for (std::string call : calls)
    {
        for (size_t at = call.find("0x"); at != std::string::npos; at = call.find("0x", at + 1))
        {
            size_t end = at + 2;
            while (end < call.size() && isxdigit(static_cast<unsigned char>(call[end])))
                ++end;
            if (keep == nullptr || !keep(call.substr(at, end - at)))
                call.replace(at, end - at, "P");
        }
        result.push_back(call);
    }
    return result;
}
