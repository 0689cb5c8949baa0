#pragma once
// A small HTTP server of the test suite on 127.0.0.1 (a free port): serves the
// files of a folder (URL path = path below the folder) to GET and HEAD, and
// applies per-path faults, the odd answers a patch host can give. One request
// per connection.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

enum class HttpFault {
    None,
    NoContentLength,    // the body, no Content-Length, then close
    ZeroContentLength,  // "Content-Length: 0" and no body
    OneByteMore,        // the body and one byte more than announced
    Truncated,          // half the announced body, then close
    StallHeader,        // accepts and sends nothing until the server stops
    StallBody,          // the header and half the body, then nothing
    Trickle,            // the body in small pieces with pauses (a slow host)
    NotFound,           // a 404 error page with its Content-Length
    FailAfterFirst,     // the first request is answered, later ones are cut off
    Delayed,            // answered after a pause of a second (a slow host)
    Chunked,            // the body in chunks, no Content-Length (a compressing proxy)
    Http10NoLength,     // an HTTP/1.0 answer without Content-Length, ended by closing
    HeadNotAllowed,     // HEAD is answered 405, GET as usual
    WrongRange,         // a range request is answered 206 with the whole body, said to start at 0
};

struct HttpRequestRecord {
    std::string method;  // "GET", "HEAD"
    std::string path;
    std::string rawHeader;   // request line and header fields
    std::string status;      // of the answer: "206 Partial Content"
    uint64_t bodyBytes = 0;  // body bytes handed to the connection
};

class CScriptedHttpServer {
public:
    explicit CScriptedHttpServer(std::string folder);
    ~CScriptedHttpServer();
    CScriptedHttpServer(const CScriptedHttpServer&) = delete;
    CScriptedHttpServer& operator=(const CScriptedHttpServer&) = delete;

    uint16_t Port() const { return m_port; }
    // "127.0.0.1:port", as a patch host name.
    std::string Host() const;
    std::string Url(const std::string& path) const;

    void SetFault(const std::string& path, HttpFault fault);
    // Sends this text as the Content-Length value instead of the true length.
    void SetContentLengthText(const std::string& path, const std::string& text);
    // Answers the path with this status line ("503 Service Unavailable") and an
    // error page of its own.
    void SetStatus(const std::string& path, const std::string& status);
    // Sends this Content-Type for the path instead of application/octet-stream.
    void SetContentType(const std::string& path, const std::string& type);
    // Answers the path with these bytes instead of the file's.
    void SetBody(const std::string& path, const std::string& body);
    // Adds a header line ("Content-Encoding: gzip") to the path's answers.
    void AddHeader(const std::string& path, const std::string& line);
    // Answers the path with this redirect status ("301 Moved Permanently") to `location`.
    void SetRedirect(const std::string& path, const std::string& status, const std::string& location);
    // The body a path is answered with, as a hook leaves it; nothing: the file is
    // absent (404).
    using BodyRewrite = std::function<void(const std::string& path, std::optional<std::string>& body)>;
    // Takes every body from the real host `upstream` ("127.0.0.1:port", nginx)
    // instead of the folder, asked with a plain GET, and hands it on after
    // `rewrite`: a man in the middle on loopback, as whoever answers for a patch
    // host can be (an open Wi-Fi, a hijacked name, a compromised mirror).
    void ForwardTo(const std::string& upstream, BodyRewrite rewrite);
    // Sends these validators with the path's answers (empty: none, the default).
    void SetETag(const std::string& path, const std::string& etag);
    void SetLastModified(const std::string& path, const std::string& date);
    // Serves "Range: bytes=N-" for the path as real hosts do: 206 with the rest
    // and its Content-Range, unless an If-Range names neither validator of the
    // path (then 200 with the whole file); 416 past the end.
    void ServeRanges(const std::string& path, bool serve = true);
    // The next GET of the path gets its head and `count` body bytes, then the
    // connection is closed, or (`stall`) nothing more comes until the server stops.
    void EndNextBodyAfter(const std::string& path, uint64_t count, bool stall = false);
    // Body bytes handed out for the path, over all its requests.
    uint64_t BodyBytesSent(const std::string& path) const;
    std::vector<HttpRequestRecord> Requests() const;
    // Requests for the path, of any method or of one.
    int RequestCount(const std::string& path, const std::string& method = "") const;

    // A loopback port on which nothing listens (connections are refused). The port
    // stays bound, without listening, for the life of the process, so that no
    // server of a test running at the same time is given it.
    static uint16_t UnusedPort();
    // A loopback port free at the moment, for a server started next.
    static uint16_t FreePort();

private:
    void AcceptLoop();
    void Serve(int connection);
    bool SendAll(int connection, const std::string& bytes);
    // Sends body bytes, counting them for request `index` before each piece goes.
    bool SendBody(int connection, size_t index, const std::string& bytes);
    void WaitUntilStopped(int seconds);
    // The file's bytes, or the upstream host's after the rewrite; nothing for none.
    std::optional<std::string> Body(const std::string& path);

    std::string m_folder;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_bStopping{false};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::map<std::string, HttpFault> m_faults;
    std::map<std::string, std::string> m_lengthTexts;
    std::map<std::string, std::string> m_statuses;
    std::map<std::string, std::string> m_contentTypes;
    std::map<std::string, std::string> m_bodies;
    std::map<std::string, std::string> m_extraHeaders;
    std::map<std::string, std::string> m_locations;
    std::map<std::string, std::string> m_etags;
    std::map<std::string, std::string> m_lastModified;
    std::map<std::string, bool> m_ranges;
    struct BodyEnd {
        uint64_t count = 0;
        bool stall = false;
    };
    std::map<std::string, BodyEnd> m_bodyEnds;
    std::vector<HttpRequestRecord> m_requests;
    std::string m_upstream;
    BodyRewrite m_rewrite;
};

}  // namespace testsupport
