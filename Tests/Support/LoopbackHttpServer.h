#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a port of the system's choosing) for the download tests:
// it records each request (its raw head and its body) and answers every one with the response it
// was given, one connection at a time, closing after each. It stops by itself when destroyed.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer
{
public:
    struct Request
    {
        std::string head; // request line and header lines, as received
        std::string body; // a chunked body decoded
        std::string method;
        std::string target;
    };
    struct Response
    {
        std::string status = "200 OK";
        std::string headers; // extra header lines, each ending in "\r\n"
        std::string body;
        // The Content-Length sent; -1 sends the body's true length.
        int64_t contentLength = -1;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    void SetResponse(const Response& response);
    // The answer to requests of one path (the target before any "?"); others get the default.
    void SetResponse(const std::string& path, const Response& response);
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(const std::string& path) const;
    std::vector<Request> Requests() const;

    // The header values of one name in a recorded head, in order (names compared without case).
    static std::vector<std::string> HeaderValues(const std::string& head, const std::string& name);

private:
    void Serve();
    void Answer(int connection);

    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    mutable std::mutex m_Mutex;
    Response m_Response;
    std::vector<std::pair<std::string, Response>> m_ByPath;
    std::vector<Request> m_Requests;
    std::thread m_Thread;
};
