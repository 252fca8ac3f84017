#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a port of the system's choosing) for the download tests:
// it records each request (its raw head and its body) and answers every one with the response it
// was given, each connection on a thread of its own, closing after each answer. Replies can be
// held until the test lets them go, paced, cut off mid-body, or sent without end. It stops by itself when destroyed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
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
        // The reply waits for ReleaseHeld (or the server's end) after the head and this many bytes
        // of the body; -1 sends it whole at once.
        int64_t holdAfterBodyBytes = -1;
        // The body is sent in small pieces, none before the time this rate allows since the head
        // went out; 0 sends it at once.
        int64_t bodyBytesPerSecond = 0;
        // The connection is closed after this many bytes of the body (the head as it was, the
        // Content-Length unchanged); -1 sends the whole body.
        int64_t dropAfterBodyBytes = -1;
        // The body is sent over and over (under a Content-Length of 2^40 unless one is given) until
        // the client closes the connection or the server ends: a transfer only the client ends.
        bool bodyRepeats = false;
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

    // Connections accepted and not yet closed; the most that were open at once.
    int OpenConnections() const;
    int PeakConnections() const;
    // Waits until at least this many replies are held (connections are open, requests were
    // received); false when that has not happened within the time limit.
    bool WaitForHeld(int count, double seconds = 30.0) const;
    bool WaitForOpenConnections(int count, double seconds = 30.0) const;
    bool WaitForRequests(size_t count, double seconds = 30.0) const;
    // Lets every held reply, and every one held from now on, go on.
    void ReleaseHeld();

    // A hostile server's lying answers, each under a path of its own: a body cut short of its
    // Content-Length, a Content-Length of 2^40 before three bytes, a gzip label on a plain body,
    // a bad chunk size, a chunk cut off. Each is a failed download for any client.
    static std::vector<std::pair<std::string, Response>> LyingResponses();

    // The header values of one name in a recorded head, in order (names compared without case).
    static std::vector<std::string> HeaderValues(const std::string& head, const std::string& name);

private:
    void Serve();
    void Answer(int connection);
    // The paced or cut body of a reply; false when the peer went away or the server is ending.
    bool SendBody(int connection, const std::string& body, const Response& response) const;
    template<class Condition>
    bool WaitFor(double seconds, Condition condition) const;

    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    Response m_Response;
    std::vector<std::pair<std::string, Response>> m_ByPath;
    std::vector<Request> m_Requests;
    int m_Open = 0;
    int m_Peak = 0;
    int m_Held = 0;
    bool m_Released = false;
    struct Connection
    {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    // Joined once done (as new ones come) and all when the server ends; only the accepting thread
    // touches the list until then.
    std::vector<std::unique_ptr<Connection>> m_Connections;
    std::thread m_Thread;
};
