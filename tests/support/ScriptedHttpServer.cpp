/*
 * Serves HTTP on a loopback port for tests, with each path's answer scripted by setters and every
 * request recorded. The constructor binds the listener and starts an accept thread that polls
 * every 50 ms and spawns one thread per connection. Each thread runs Serve, which reads one
 * request head, copies that path's script and records the request under the mutex, then sends a
 * single response and closes. Bodies come from SetBody, a file under the folder, or a ForwardTo
 * upstream, optionally rewritten. The destructor sets m_bStopping, ending the accept loop and
 * stalls, then joins every thread.
 */
#include "tests/support/ScriptedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/AsciiCase.h"
#include "platform/PlainNumber.h"

namespace testsupport {
namespace {

int ListenOnLoopback(uint16_t& port) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) throw std::runtime_error("socket failed");
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0) {
        close(listener);
        throw std::runtime_error("bind/listen failed");
    }
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

std::string ReadRequestHeader(int connection) {
    std::string header;
    char buffer[4096];
    // Reads until the blank line that ends the head, 64 KiB, five silent seconds, or the peer
    // closing. Whatever arrived is returned, possibly incomplete, and any bytes past the head stay
    // in it.
    while (header.find("\r\n\r\n") == std::string::npos && header.size() < 65536) {
        pollfd ready{connection, POLLIN, 0};
        if (poll(&ready, 1, 5000) <= 0) break;
        ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        header.append(buffer, static_cast<size_t>(n));
    }
    return header;
}

// Returns the text up to the first space, so "GET /a HTTP/1.1" gives "GET". With no space, it is
// the whole header.
std::string MethodOf(const std::string& header) { return header.substr(0, header.find(' ')); }

// The body in chunks of at most 1000 bytes, then the last chunk.
std::string Chunked(const std::string& body) {
    std::string chunked;
    for (size_t offset = 0; offset < body.size(); offset += 1000) {
        std::string piece = body.substr(offset, 1000);
        char size[16];
        // Chunk sizes are hex: a 2500-byte body gives chunks of 3e8, 3e8 and 1f4, then the zero
        // chunk.
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        chunked += size + piece + "\r\n";
    }
    return chunked + "0\r\n\r\n";
}

// The body of the answer of the loopback host "127.0.0.1:port" to a plain GET
// of `path`; nothing when it answers with anything but 200.
std::optional<std::string> FetchFrom(const std::string& host, const std::string& path) {
    int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(host.substr(host.rfind(':') + 1))));
    // An HTTP/1.0 request with Connection: close gets an answer that ends when the peer closes, so
    // reading to end of stream gets all of it.
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    std::string answer;
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(connection, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[65536];
        for (ssize_t n; (n = recv(connection, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<size_t>(n));
    }
    close(connection);
    size_t end = answer.find("\r\n\r\n");
    // The status is the three characters after the first space. A failed connect leaves answer
    // empty, which gives nothing.
    if (end == std::string::npos || answer.substr(answer.find(' ') + 1, 3) != "200") return std::nullopt;
    return answer.substr(end + 4);
}

// The value of a request header field, matched without regard to case; empty when absent.
std::string RequestField(const std::string& header, const std::string& name) {
    // The search starts at the first line break, so the request line itself is never matched as a
    // field.
    size_t start = header.find("\r\n");
    while (start != std::string::npos) {
        size_t end = header.find("\r\n", start + 2);
        std::string line = header.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
        // The name must be followed directly by a colon. For example, "range: bytes=5-" matches
        // Range and gives "bytes=5-" once leading spaces are skipped.
        if (line.size() > name.size() && line[name.size()] == ':' &&
            platform::EqualIgnoringAsciiCase(line.substr(0, name.size()), name)) {
            size_t value = line.find_first_not_of(' ', name.size() + 1);
            return value == std::string::npos ? "" : line.substr(value);
        }
        start = end;
    }
    return {};
}

// The first byte a "bytes=N-" range asks for; nothing for no range or another form.
std::optional<uint64_t> RangeStart(const std::string& range) {
    const std::string unit = "bytes=";
    // Only the open-ended form is accepted: "bytes=100-" gives 100, while "bytes=0-99" and
    // "bytes=-5" give nothing. An empty text fails the prefix check before back() is reached.
    if (range.rfind(unit, 0) != 0 || range.back() != '-') return std::nullopt;
    return platform::ParsePlainNumber(std::string_view(range).substr(unit.size(), range.size() - unit.size() - 1));
}

std::string PathOf(const std::string& header) {
    size_t first = header.find(' ');
    size_t second = first == std::string::npos ? first : header.find(' ', first + 1);
    // A head with fewer than two spaces, such as from a client that sent nothing, is taken as "/".
    if (second == std::string::npos) return "/";
    return header.substr(first + 1, second - first - 1);
}

}  // namespace

CScriptedHttpServer::CScriptedHttpServer(std::string folder) : m_folder(std::move(folder)) {
    m_listener = ListenOnLoopback(m_port);
    // The listener exists before the thread starts, so the port accepts connections as soon as the
    // constructor returns.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

CScriptedHttpServer::~CScriptedHttpServer() {
    m_bStopping = true;
    // The accept thread is joined first, so no connection thread can be added after the list is
    // taken.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The list is swapped out under the lock and joined outside it, because connection threads
        // take the same mutex while recording.
        connections.swap(m_connections);
    }
    for (std::thread& connection : connections) connection.join();
    close(m_listener);
}

std::string CScriptedHttpServer::Host() const { return "127.0.0.1:" + std::to_string(m_port); }

std::string CScriptedHttpServer::Url(const std::string& path) const { return "http://" + Host() + path; }

void CScriptedHttpServer::SetFault(const std::string& path, HttpFault fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[path] = fault;
}

void CScriptedHttpServer::SetContentLengthText(const std::string& path, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lengthTexts[path] = text;
}

void CScriptedHttpServer::SetStatus(const std::string& path, const std::string& status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statuses[path] = status;
}

void CScriptedHttpServer::SetContentType(const std::string& path, const std::string& type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_contentTypes[path] = type;
}

void CScriptedHttpServer::SetBody(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bodies[path] = body;
}

void CScriptedHttpServer::AddHeader(const std::string& path, const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_extraHeaders[path] += line + "\r\n";
}

void CScriptedHttpServer::SetRedirect(const std::string& path, const std::string& status, const std::string& location) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statuses[path] = status;
    // Serve later sends the stored location as a Location header line, alongside this status.
    m_locations[path] = location;
}

void CScriptedHttpServer::ForwardTo(const std::string& upstream, BodyRewrite rewrite) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_upstream = upstream;
    m_rewrite = std::move(rewrite);
}

// The script is copied under the lock, and the file read or upstream fetch runs outside it, so a
// slow upstream does not block other connections.
std::optional<std::string> CScriptedHttpServer::Body(const std::string& path) {
    std::string upstream;
    BodyRewrite rewrite;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        upstream = m_upstream;
        rewrite = m_rewrite;
    }
    std::optional<std::string> body;
    if (upstream.empty()) {
        // The path is appended to the folder as is: folder "root" and path "/a.bin" open
        // "root/a.bin". A missing file leaves body empty.
        std::ifstream file(m_folder + path, std::ios::binary);
        if (file.is_open()) body.emplace(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } else {
        body = FetchFrom(upstream, path);
    }
    // The rewrite may change or drop the body, or supply one where none was found.
    if (rewrite) rewrite(path, body);
    return body;
}

void CScriptedHttpServer::SetETag(const std::string& path, const std::string& etag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_etags[path] = etag;
}

void CScriptedHttpServer::SetLastModified(const std::string& path, const std::string& date) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastModified[path] = date;
}

void CScriptedHttpServer::ServeRanges(const std::string& path, bool serve) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ranges[path] = serve;
}

void CScriptedHttpServer::EndNextBodyAfter(const std::string& path, uint64_t count, bool stall) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The limit applies once: Serve erases it on the next GET of the path, so later requests get
    // whole bodies.
    m_bodyEnds[path] = {count, stall};
}

uint64_t CScriptedHttpServer::BodyBytesSent(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    uint64_t sent = 0;
    // Sums over all recorded requests of the path, so two full 100-byte GETs give 200.
    for (const HttpRequestRecord& request : m_requests) sent += request.path == path ? request.bodyBytes : 0;
    return sent;
}

std::vector<HttpRequestRecord> CScriptedHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int CScriptedHttpServer::RequestCount(const std::string& path, const std::string& method) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (const HttpRequestRecord& request : m_requests)
        count += request.path == path && (method.empty() || request.method == method);
    return count;
}

uint16_t CScriptedHttpServer::UnusedPort() {
    int reservation = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (reservation < 0 || bind(reservation, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(reservation, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot reserve a loopback port");
    // Bound but never listening, the port refuses connections. While the socket stays bound, the
    // kernel does not hand that port out to another bind.
    return ntohs(address.sin_port);  // the descriptor stays open on purpose
}

uint16_t CScriptedHttpServer::FreePort() {
    uint16_t port = 0;
    // The port is free again once returned, so a server started later may bind it, unless another
    // process takes it first.
    close(ListenOnLoopback(port));
    return port;
}

void CScriptedHttpServer::AcceptLoop() {
    while (!m_bStopping) {
        pollfd ready{m_listener, POLLIN, 0};
        // The 50 ms poll timeout bounds how long the accept loop takes to see m_bStopping.
        if (poll(&ready, 1, 50) <= 0) continue;
        int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        // The connection thread owns the descriptor and closes it after Serve returns, whichever
        // way Serve returns.
        m_connections.emplace_back([this, connection] {
            Serve(connection);
            close(connection);
        });
    }
}

bool CScriptedHttpServer::SendAll(int connection, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // A send error or zero return, such as after the client closed, ends the send.
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool CScriptedHttpServer::SendBody(int connection, size_t index, const std::string& bytes) {
    constexpr size_t kPiece = 64 * 1024;
    for (size_t offset = 0; offset < bytes.size(); offset += kPiece) {
        std::string piece = bytes.substr(offset, kPiece);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Each piece is counted before it is sent, so BodyBytesSent includes a piece whose
            // send failed.
            m_requests[index].bodyBytes += piece.size();
        }
        if (!SendAll(connection, piece)) return false;
    }
    return true;
}

// Stalls end with the server (bounded), so no test hangs on them.
void CScriptedHttpServer::WaitUntilStopped(int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Sleeps in 20 ms steps, returning early once the destructor sets m_bStopping.
    while (!m_bStopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void CScriptedHttpServer::Serve(int connection) {
    std::string header = ReadRequestHeader(connection);
    std::string path = PathOf(header);
    const bool head = MethodOf(header) == "HEAD";
    HttpFault fault = HttpFault::None;
    std::string lengthText;
    bool hasLengthText = false;
    std::string status = "200 OK";
    std::string contentType = "application/octet-stream";
    std::string extraHeaders;
    std::optional<std::string> setBody;
    std::string etag;
    std::string lastModified;
    bool ranges = false;
    std::optional<BodyEnd> bodyEnd;
    int earlier = 0;
    size_t index = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counts earlier requests of the same path, which FailAfterFirst uses so that only the
        // first request is answered.
        for (const HttpRequestRecord& request : m_requests) earlier += request.path == path;
        index = m_requests.size();
        // The request is recorded before any fault is applied, so stalled and dropped requests
        // still appear in Requests.
        m_requests.push_back({MethodOf(header), path, header, "", 0});
        if (auto found = m_etags.find(path); found != m_etags.end()) etag = found->second;
        if (auto found = m_lastModified.find(path); found != m_lastModified.end()) lastModified = found->second;
        if (auto found = m_ranges.find(path); found != m_ranges.end()) ranges = found->second;
        // A HEAD leaves the body limit in place for the next GET.
        if (auto found = m_bodyEnds.find(path); found != m_bodyEnds.end() && !head) {
            bodyEnd = found->second;
            m_bodyEnds.erase(found);
        }
        if (auto found = m_faults.find(path); found != m_faults.end()) fault = found->second;
        if (auto found = m_lengthTexts.find(path); found != m_lengthTexts.end()) {
            lengthText = found->second;
            hasLengthText = true;
        }
        if (auto found = m_statuses.find(path); found != m_statuses.end()) status = found->second;
        if (auto found = m_contentTypes.find(path); found != m_contentTypes.end()) contentType = found->second;
        if (auto found = m_extraHeaders.find(path); found != m_extraHeaders.end()) extraHeaders = found->second;
        if (auto found = m_bodies.find(path); found != m_bodies.end()) setBody = found->second;
        if (auto found = m_locations.find(path); found != m_locations.end())
            extraHeaders += "Location: " + found->second + "\r\n";
    }
    // No response is sent until the server stops or 30 seconds pass.
    if (fault == HttpFault::StallHeader) return WaitUntilStopped(30);
    // A second or later request of the path is closed with no response at all.
    if (fault == HttpFault::FailAfterFirst && earlier > 0) return;

    // Delays the whole response by up to a second, or less if the server is stopping.
    if (fault == HttpFault::Delayed) WaitUntilStopped(1);

    // A body set by SetBody wins over the file or the upstream.
    std::optional<std::string> found = setBody ? setBody : Body(path);
    std::string body = found.value_or("");
    // A missing body turns only a status starting with 200 into 404. A scripted status such as 302
    // keeps its own.
    if ((!found && status.rfind("200", 0) == 0) || fault == HttpFault::NotFound) status = "404 Not Found";
    if (head && fault == HttpFault::HeadNotAllowed) status = "405 Method Not Allowed";
    // Any status not starting with 200 replaces the body with a small HTML page naming it, such as
    // <h1>404 Not Found</h1>.
    if (status.rfind("200", 0) != 0) body = "<html><body><h1>" + status + "</h1></body></html>\n";
    std::string rangeHeaders;
    std::optional<uint64_t> rangeStart = RangeStart(RequestField(header, "Range"));
    // Ranges are honoured only for a 200 answer to a "bytes=N-" request, on a path set to serve
    // ranges or under the WrongRange fault. WrongRange answers 206 with the whole body.
    if (status.rfind("200", 0) == 0 && rangeStart && (ranges || fault == HttpFault::WrongRange)) {
        std::string ifRange = RequestField(header, "If-Range");
        std::string total = std::to_string(body.size());
        if (fault == HttpFault::WrongRange) {
            status = "206 Partial Content";
            rangeHeaders = "Content-Range: bytes 0-" + std::to_string(body.size() - 1) + "/" + total + "\r\n";
        } else if (!ifRange.empty() && ifRange != etag && ifRange != lastModified) {
            // Another version of the file: it is sent whole.
        } else if (*rangeStart >= body.size()) {
            // A start at or past the end, such as bytes=100- on a 100-byte body, gives 416 with an
            // empty body and the total size.
            status = "416 Range Not Satisfiable";
            rangeHeaders = "Content-Range: bytes */" + total + "\r\n";
            body.clear();
        } else {
            status = "206 Partial Content";
            // For bytes=40- on a 100-byte body, the header is Content-Range: bytes 40-99/100, and
            // the 60 bytes from offset 40 are sent.
            rangeHeaders = "Content-Range: bytes " + std::to_string(*rangeStart) + "-" +
                           std::to_string(body.size() - 1) + "/" + total + "\r\n";
            body.erase(0, *rangeStart);
        }
    }
    // ETag, Last-Modified and Accept-Ranges go on every answer for the path, not only on range
    // answers.
    if (!etag.empty()) rangeHeaders += "ETag: " + etag + "\r\n";
    if (!lastModified.empty()) rangeHeaders += "Last-Modified: " + lastModified + "\r\n";
    if (ranges) rangeHeaders += "Accept-Ranges: bytes\r\n";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The recorded status is the one sent, after the 404, 405 and range decisions.
        m_requests[index].status = status;
    }
    // A scripted length text replaces the true length as is, even when it does not match the body.
    std::string length = hasLengthText ? lengthText : std::to_string(body.size());
    std::string version = fault == HttpFault::Http10NoLength ? "HTTP/1.0 " : "HTTP/1.1 ";
    std::string response = version + status + "\r\nContent-Type: " + contentType + "\r\nConnection: close\r\n";
    response += extraHeaders + rangeHeaders;
    // These faults change the framing. ZeroContentLength claims 0 and sends no body, and Chunked
    // re-encodes the body. NoContentLength and Http10NoLength send no length, so the body ends
    // when the connection closes.
    if (fault == HttpFault::ZeroContentLength) {
        response += "Content-Length: 0\r\n";
        body.clear();
    } else if (fault == HttpFault::Chunked) {
        response += "Transfer-Encoding: chunked\r\n";
        body = Chunked(body);
    } else if (fault != HttpFault::NoContentLength && fault != HttpFault::Http10NoLength) {
        response += "Content-Length: " + length + "\r\n";
    }
    response += "\r\n";
    // HEAD is answered with the head GET would have.
    if (head) {
        // The head, with the Content-Length a GET would get, is sent alone, and no body bytes are
        // recorded.
        SendAll(connection, response);
        return;
    }
    if (fault == HttpFault::OneByteMore) body += "X";
    // Like OneByteMore above, these change only the bytes sent, after the length was fixed from
    // the whole body. Truncated and StallBody send the first half, such as 50 of 101 bytes.
    if (fault == HttpFault::Truncated || fault == HttpFault::StallBody) body.resize(body.size() / 2);
    // A limit from EndNextBodyAfter cuts the body to count bytes, such as 1000 of 4096. A count at
    // or above the size changes nothing.
    if (bodyEnd && bodyEnd->count < body.size()) body.resize(bodyEnd->count);
    if (!SendAll(connection, response)) return;
    if (fault == HttpFault::Trickle) {
        // Trickle sends 256-byte pieces 20 ms apart, so a 1024-byte body goes in four pieces over
        // about 80 ms. It stops early when the server stops.
        for (size_t offset = 0; offset < body.size() && !m_bStopping; offset += 256) {
            if (!SendBody(connection, index, body.substr(offset, 256))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return;
    }
    if (!SendBody(connection, index, body)) return;
    // StallBody and a stalling limit keep the connection open after the short body, so the client
    // waits for bytes that never come, until the server stops or 30 seconds pass.
    if (fault == HttpFault::StallBody || (bodyEnd && bodyEnd->stall)) WaitUntilStopped(30);
}

}  // namespace testsupport
