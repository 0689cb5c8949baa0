#include "engine/transfer/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/surface/StringTable.h"
#include "platform/AsciiCase.h"
#include "platform/Clock.h"

namespace {

// Bytes libcurl reads from the socket at once; the caller still takes 2048 at a time.
constexpr long kSocketReadSize = 512 * 1024;
constexpr long kMaxRedirects = 10;

void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view TrimLine(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The value of a header line "Name: value" when the line is that header.
bool HeaderValue(std::string_view line, std::string_view name, std::string& value) {
    if (line.size() <= name.size() || line[name.size()] != ':' || !platform::StartsWithIgnoringAsciiCase(line, name))
        return false;
    value = std::string(TrimLine(line.substr(name.size() + 1)));
    return true;
}

// The headers kept as they are sent.
constexpr std::pair<std::string_view, std::string SAnswerHead::*> kTextHeaders[] = {
    {"Content-Type", &SAnswerHead::ContentType},
    {"Content-Encoding", &SAnswerHead::ContentEncoding},
    {"Transfer-Encoding", &SAnswerHead::TransferEncoding},
    {"Content-Range", &SAnswerHead::ContentRange},
    {"ETag", &SAnswerHead::ETag},
    {"Last-Modified", &SAnswerHead::LastModified},
};

}  // namespace

struct CHttpRequest::Impl {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    uint32_t receiveTimeoutMs = kDefaultHttpTimeoutMs;

    // Body bytes received and not yet read: a socket read's worth, or one larger
    // piece. A fast server would otherwise have many socket reads delivered
    // within one pump, and the buffer would grow to megabytes.
    std::vector<char> pending;
    size_t pendingOffset = 0;
    int64_t bodyBytesRead = 0;
    bool bProgress = false;
    // A piece did not fit beside unread bytes; libcurl holds it and stops
    // reading until it is resumed.
    bool bPaused = false;

    bool bDone = false;
    CURLcode result = CURLE_OK;
    int lastErrorCode = 0;

    // The head of the answer being received (a redirect starts another).
    bool bHeadComplete = false;
    bool bHasLocation = false;
    SAnswerHead head;

    ~Impl() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }

    size_t PendingCount() const { return pending.size() - pendingOffset; }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        size_t bytes = size * count;
        if (impl->PendingCount() == 0) {
            impl->pending.clear();
            impl->pendingOffset = 0;
        } else if (impl->pending.size() + bytes > static_cast<size_t>(kSocketReadSize)) {
            impl->bPaused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        impl->pending.insert(impl->pending.end(), data, data + bytes);
        impl->bProgress = true;
        // Body bytes can only follow a finished head.
        impl->bHeadComplete = true;
        return bytes;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        size_t bytes = size * count;
        impl->TakeHeaderLine(std::string_view(data, bytes));
        impl->bProgress = true;
        return bytes;
    }

    void TakeHeaderLine(std::string_view line) {
        std::string_view text = TrimLine(line);
        std::string location;
        if (platform::StartsWithIgnoringAsciiCase(text, "HTTP/")) {
            // A new answer: nothing of the one before (an interim answer, a
            // redirect) counts.
            std::string requested = std::move(head.RequestedUrl);
            head = SAnswerHead();
            head.RequestedUrl = std::move(requested);
            bHasLocation = false;
            size_t blank = text.find(' ');
            std::string_view rest = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
            head.Status = std::atol(std::string(rest.substr(0, 3)).c_str());
            if (rest.size() > 4) head.Reason = std::string(TrimLine(rest.substr(4)));
        } else if (HeaderValue(text, "Content-Length", head.ContentLengthText)) {
            head.bHasContentLength = true;
        } else if (HeaderValue(text, "Location", location)) {
            bHasLocation = true;
        } else if (text.empty()) {
            // The end of a head: interim answers and followed redirects are not
            // the file's head.
            bool interim = head.Status >= 100 && head.Status < 200;
            bool redirect = head.Status >= 300 && head.Status < 400 && bHasLocation;
            if (!interim && !redirect) bHeadComplete = true;
        } else {
            for (auto [name, field] : kTextHeaders) {
                if (HeaderValue(text, name, head.*field)) break;
            }
        }
    }

    // Hands libcurl's held piece over once the previous one has been read.
    bool Resume(std::string& error) {
        bPaused = false;
        CURLcode code = curl_easy_pause(easy, CURLPAUSE_CONT);
        if (code == CURLE_OK) return true;
        error = curl_easy_strerror(code);
        lastErrorCode = code;
        return false;
    }

    void CollectEnd() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                bDone = true;
                result = message->data.result;
            }
        }
    }

    std::string ErrorText() const {
        if (errorBuffer[0] && !TrimLine(errorBuffer).empty()) return std::string(TrimLine(errorBuffer));
        return curl_easy_strerror(result);
    }

    // Where the client is: the URL asked for, or the target of the last redirect.
    std::string EffectiveUrl() const {
        char* url = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) return url;
        return head.RequestedUrl;
    }

    // Pumps libcurl until `ready` holds or the answer ended; false when nothing
    // arrived for the receive timeout.
    template <typename Ready>
    bool PumpUntil(Ready ready, std::string& error) {
        const int64_t frequency = platform::PerformanceFrequency();
        int64_t lastProgress = platform::PerformanceCounter();
        for (;;) {
            bProgress = false;
            int running = 0;
            CURLMcode code = curl_multi_perform(multi, &running);
            if (code != CURLM_OK) {
                error = curl_multi_strerror(code);
                lastErrorCode = CURLE_RECV_ERROR;
                return false;
            }
            CollectEnd();
            if (ready() || bDone) return true;
            int64_t now = platform::PerformanceCounter();
            if (bProgress) lastProgress = now;
            int64_t waitedMs = (now - lastProgress) * 1000 / frequency;
            if (waitedMs >= receiveTimeoutMs) {
                error = "Operation timed out after " + std::to_string(waitedMs) + " milliseconds with no data received";
                lastErrorCode = CURLE_OPERATION_TIMEDOUT;
                return false;
            }
            int waitMs = static_cast<int>(std::min<int64_t>(receiveTimeoutMs - waitedMs, 1000));
            code = curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
            if (code != CURLM_OK) {
                error = curl_multi_strerror(code);
                lastErrorCode = CURLE_RECV_ERROR;
                return false;
            }
        }
    }
};

CHttpClient::CHttpClient() { InitialiseCurlOnce(); }

namespace {

// "http:///velmor/..." (an empty patch host) would otherwise be read as a request
// to the host "velmor".
bool NamesNoHost(const std::string& url) {
    size_t scheme = url.find("://");
    return scheme != std::string::npos && (scheme + 3 == url.size() || url[scheme + 3] == '/');
}

}  // namespace

std::unique_ptr<CHttpRequest> CHttpClient::Open(const std::string& url, EHttpMethod method,
                                                const SRangeRequest& range) const {
    auto impl = std::make_unique<CHttpRequest::Impl>();
    impl->receiveTimeoutMs = m_settings.ReceiveMs;
    impl->multi = curl_multi_init();
    impl->easy = curl_easy_init();
    CURL* easy = impl->easy;
    std::unique_ptr<CHttpRequest> request(new CHttpRequest(std::move(impl), url));
    if (NamesNoHost(url)) {
        request->Fail("The URL names no host: " + url, CURLE_URL_MALFORMAT);
        return request;
    }
    if (!request->m_pImpl->multi || !easy) {
        request->Fail("The HTTP client could not be initialised", CURLE_FAILED_INIT);
        return request;
    }
    CHttpRequest::Impl& state = *request->m_pImpl;
    // Always fetched from the host and never kept by a cache on the way. The body
    // is read until the server closes the connection, so that an answer longer or
    // shorter than announced is seen as it is.
    for (const char* header : {"Cache-Control: no-cache", "Pragma: no-cache", "Connection: close"})
        state.headers = curl_slist_append(state.headers, header);
    // Asked as headers of our own: libcurl's resume options would judge the
    // answer themselves, and the transfer decides what a 200 or 206 means.
    if (range.offset > 0) {
        state.headers =
            curl_slist_append(state.headers, ("Range: bytes=" + std::to_string(range.offset) + "-").c_str());
        state.headers = curl_slist_append(state.headers, ("If-Range: " + range.validator).c_str());
    }
    // A host reached over TLS is never left for a plain one by a redirect.
    const bool tls = platform::StartsWithIgnoringAsciiCase(url, "https://");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state.headers);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kApplicationName);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, tls ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_settings.CaFile.empty()) {
        // Another store, not an addition to the system's.
        curl_easy_setopt(easy, CURLOPT_CAINFO, m_settings.CaFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    if (method == EHttpMethod::Head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_settings.ConnectMs));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kSocketReadSize);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CHttpRequest::Impl::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CHttpRequest::Impl::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
    if (curl_multi_add_handle(state.multi, easy) != CURLM_OK) {
        request->Fail("The HTTP client could not start the request", CURLE_FAILED_INIT);
        return request;
    }
    request->WaitForHead();
    return request;
}

CHttpRequest::CHttpRequest(std::unique_ptr<Impl> impl, const std::string& url) : m_pImpl(std::move(impl)) {
    m_pImpl->head.RequestedUrl = url;
    m_head.RequestedUrl = url;
}

CHttpRequest::~CHttpRequest() = default;

void CHttpRequest::Fail(const std::string& error, int code) {
    m_error = error;
    m_pImpl->lastErrorCode = code;
}

bool CHttpRequest::WaitForHead() {
    Impl& impl = *m_pImpl;
    std::string error;
    bool waited = impl.PumpUntil([&impl] { return impl.bHeadComplete; }, error);
    if (waited && impl.bDone && impl.result != CURLE_OK) {
        error = impl.ErrorText();
        impl.lastErrorCode = impl.result;
        waited = false;
    }
    // A HEAD answer, or an empty body, ends with its head.
    if (waited && !impl.bHeadComplete) {
        error = "The server ended the answer before its head was complete";
        impl.lastErrorCode = CURLE_GOT_NOTHING;
        waited = false;
    }
    std::string requested = m_head.RequestedUrl;
    if (waited) m_head = impl.head;
    m_head.RequestedUrl = requested;
    m_head.FinalUrl = impl.EffectiveUrl();
    m_bHasHead = waited;
    m_error = error;
    return waited;
}

int64_t CHttpRequest::Read(void* buffer, size_t capacity) {
    Impl& impl = *m_pImpl;
    if (!m_bHasHead) return -1;
    if (impl.PendingCount() == 0 && impl.bPaused && !impl.Resume(m_error)) return -1;
    if (impl.PendingCount() == 0 && !impl.bDone) {
        if (!impl.PumpUntil([&impl] { return impl.PendingCount() > 0; }, m_error)) return -1;
    }
    size_t count = std::min(capacity, impl.PendingCount());
    if (count > 0) {
        std::memcpy(buffer, impl.pending.data() + impl.pendingOffset, count);
        impl.pendingOffset += count;
        impl.bodyBytesRead += static_cast<int64_t>(count);
        return static_cast<int64_t>(count);
    }
    if (impl.result != CURLE_OK) {
        m_error = impl.ErrorText();
        impl.lastErrorCode = impl.result;
        return -1;
    }
    int64_t announced = m_head.ContentLength();
    if (m_head.bHasContentLength && impl.bodyBytesRead < announced) {
        m_error = "The server closed the connection after " + std::to_string(impl.bodyBytesRead) + " of " +
                  std::to_string(announced) + " bytes";
        impl.lastErrorCode = CURLE_PARTIAL_FILE;
        return -1;
    }
    return 0;
}

int CHttpRequest::LastErrorCode() const { return m_pImpl->lastErrorCode; }
