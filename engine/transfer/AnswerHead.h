#pragma once
// The head of a patch host's answer and the rules that read it, for the
// launcher and host-check alike: an answer is the file asked for only with a
// 2xx status and the file's own bytes (no Content-Encoding, or identity), and
// it announces the file's size only by a Content-Length above 0; a chunked
// answer, or one that ends where the connection ends, announces none.
#include <cstdint>
#include <string>
#include <string_view>

// A Content-Length value read like atol, but over 64 bits so that files of 2 GiB
// and more have a size; 0 for a negative value or text without digits.
int64_t ParseContentLength(std::string_view text);

// A Content-Range value "bytes FIRST-LAST/TOTAL" with a known total; false for
// anything else ("bytes */TOTAL", "bytes 0-9/*", other units, stray text).
struct SContentRange {
    int64_t first = 0;
    int64_t last = 0;
    int64_t total = 0;
};
bool ParseContentRange(std::string_view text, SContentRange& range);

struct SAnswerHead {
    long Status = 0;
    std::string Reason;  // the status line's text: "Not Found"
    bool bHasContentLength = false;
    std::string ContentLengthText;
    std::string ContentEncoding;   // empty when absent
    std::string TransferEncoding;  // "chunked" when the body comes in chunks
    std::string ContentType;
    std::string ContentRange;  // of a 206 answer
    std::string ETag;
    std::string LastModified;
    std::string RequestedUrl;
    std::string FinalUrl;  // after redirects

    bool IsFile() const { return NotFileCause().empty(); }
    // The announced length read over 64 bits; 0 when absent, empty or negative.
    int64_t ContentLength() const { return bHasContentLength ? ParseContentLength(ContentLengthText) : 0; }
    // Why the answer is not the file: "status 404 Not Found", "Content-Encoding
    // gzip: ..."; empty for a file.
    std::string NotFileCause() const;
    // Why a file's answer announces no size: "chunked transfer, no
    // Content-Length", "no Content-Length", "Content-Length 0"; empty when it does.
    std::string SizeCause() const;
    // What identifies these bytes for a later request of the rest (If-Range): a
    // strong ETag, else Last-Modified; empty when the answer names neither. A
    // weak ETag is never matched by If-Range, so it identifies nothing here.
    std::string Validator() const;
    // A 206 file answer that holds exactly bytes `offset` to the end of a file
    // of `total` bytes: its Content-Range says so and its Content-Length agrees.
    // Anything else is no continuation of what is kept.
    bool ContinuesAt(int64_t offset, int64_t total) const;
    // Where the answer came from, for messages: "URL", or "FINAL, redirected from URL".
    std::string Origin() const;
    // A cause with the answer's origin: "CAUSE (ORIGIN)".
    std::string Described(const std::string& cause) const { return cause + " (" + Origin() + ")"; }
};
