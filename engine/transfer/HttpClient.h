#pragma once
// The worker's HTTP client over libcurl: GET and HEAD requests that bypass every
// cache, whose head is waited for when they open and whose body is then pulled
// in pieces through the multi interface, with a connect and a receive timeout.
// Redirects are followed; an https URL is fetched over TLS with the peer's
// certificate and name verified against the system's store, or the CA file the
// settings name, and its redirects stay on https.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/UpdateRun.h"
#include "engine/transfer/AnswerHead.h"

class CHttpRequest;

enum class EHttpMethod { Get, Head };

// A GET for the rest of a file: bytes `offset` to the end (Range), only while
// the host's file is the one `validator` names (If-Range); a host whose file
// changed, or that serves no ranges, sends it whole instead. Offset 0 asks for
// the whole file.
struct SRangeRequest {
    int64_t offset = 0;
    std::string validator;
};

class CHttpClient {
public:
    CHttpClient();
    void Configure(const SHttpSettings& settings) { m_settings = settings; }
    const SHttpSettings& Settings() const { return m_settings; }

    // Opens a request and waits until the answer's head has arrived (HEAD: the
    // whole answer). The request is never null; when no head came, HasHead is
    // false and Error says why.
    std::unique_ptr<CHttpRequest> Open(const std::string& url, EHttpMethod method = EHttpMethod::Get,
                                       const SRangeRequest& range = SRangeRequest()) const;

private:
    SHttpSettings m_settings;
};

class CHttpRequest {
public:
    ~CHttpRequest();
    CHttpRequest(const CHttpRequest&) = delete;
    CHttpRequest& operator=(const CHttpRequest&) = delete;

    // The host answered: Head holds the last answer's head (after redirects).
    bool HasHead() const { return m_bHasHead; }
    // The URLs are set whether or not a head came: FinalUrl is where the client
    // was when it failed (the target of a redirect, say).
    const SAnswerHead& Head() const { return m_head; }
    // The client's description of the last failure; empty when none.
    const std::string& Error() const { return m_error; }

    // Reads up to `capacity` body bytes, waiting at most the receive timeout for
    // the first of them. Returns the count (0 at the end of the body), or -1 with
    // Error set. The body is read until the server ends it, so an answer longer
    // or shorter than its Content-Length shows as such.
    int64_t Read(void* buffer, size_t capacity);
    // The client's code of the last failure (a libcurl code), 0 when none.
    int LastErrorCode() const;

private:
    friend class CHttpClient;
    struct Impl;
    explicit CHttpRequest(std::unique_ptr<Impl> impl, const std::string& url);
    void Fail(const std::string& error, int code);
    bool WaitForHead();

    std::unique_ptr<Impl> m_pImpl;
    bool m_bHasHead = false;
    SAnswerHead m_head;
    std::string m_error;
};
