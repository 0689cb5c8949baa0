/*
 * Reads the head of an HTTP answer: a Content-Length parsed like atol over 64 bits, a
 * Content-Range with a known total, and the causes that stop an answer from counting as the file
 * or from announcing a size. ContinuesAt combines these to accept a 206 answer only when its range
 * and length exactly cover the rest of a file. Validator picks what a later If-Range request may
 * send, and Origin and Described shape messages.
 */
#include "engine/transfer/AnswerHead.h"

#include "platform/AsciiCase.h"
#include "platform/PlainNumber.h"

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Trailing CR and LF are stripped as well, since header values may keep their line end.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

int64_t ParseContentLength(std::string_view text) {
    text = Trim(text);
    // A leading minus sign makes the result 0 whatever digits follow.
    bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    int64_t value = 0;
    for (char c : text) {
        // Parsing stops at the first non-digit, like atol: "123abc" gives 123.
        if (c < '0' || c > '9') break;
        // Overflow is checked before multiplying. A positive value past the int64 range gives
        // INT64_MAX.
        if (value > (INT64_MAX - (c - '0')) / 10) return negative ? 0 : INT64_MAX;
        value = value * 10 + (c - '0');
    }
    return negative ? 0 : value;
}

bool ParseContentRange(std::string_view text, SContentRange& range) {
    text = Trim(text);
    constexpr std::string_view unit = "bytes ";
    if (!platform::StartsWithIgnoringAsciiCase(text, unit)) return false;
    text.remove_prefix(unit.size());
    size_t dash = text.find('-');
    size_t slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return false;
    std::optional<int64_t> first = platform::ParsePlainSize(text.substr(0, dash));
    std::optional<int64_t> last = platform::ParsePlainSize(text.substr(dash + 1, slash - dash - 1));
    std::optional<int64_t> total = platform::ParsePlainSize(text.substr(slash + 1));
    // "bytes 100-199/200" is accepted. "bytes 100-200/200" is refused, because the last byte must
    // lie below the total.
    if (!first || !last || !total || *first > *last || *last >= *total) return false;
    range = {*first, *last, *total};
    return true;
}

std::string SAnswerHead::Validator() const {
    // A weak ETag starts with "W/", matched in either case, and falls through to Last-Modified.
    if (!ETag.empty() && !platform::StartsWithIgnoringAsciiCase(ETag, "W/")) return ETag;
    return LastModified;
}

bool SAnswerHead::ContinuesAt(int64_t offset, int64_t total) const {
    SContentRange range;
    if (Status != 206 || !IsFile() || !ParseContentRange(ContentRange, range)) return false;
    // For offset 100 of a 200-byte file, only "bytes 100-199/200" matches.
    if (range.first != offset || range.last != total - 1 || range.total != total) return false;
    // Continuing at offset 100 also requires a Content-Length of exactly 100 and no chunked
    // transfer.
    return SizeCause().empty() && ContentLength() == total - offset;
}

std::string SAnswerHead::NotFileCause() const {
    // Any status outside 200 to 299 is a cause, e.g. "status 404 Not Found", or just "status 404"
    // without a reason.
    if (Status < 200 || Status > 299) {
        std::string cause = "status " + std::to_string(Status);
        return Reason.empty() ? cause : cause + " " + Reason;
    }
    // Any encoding other than identity means the body is not the published bytes.
    if (!ContentEncoding.empty() && !platform::EqualIgnoringAsciiCase(ContentEncoding, "identity"))
        return "Content-Encoding " + ContentEncoding + ": the host sends the file encoded, not as it was published";
    return {};
}

std::string SAnswerHead::SizeCause() const {
    // A Content-Length header whose value is blank counts as absent.
    bool hasLength = bHasContentLength && !Trim(ContentLengthText).empty();
    // A chunked body's length is what its chunks add up to, whatever else is said.
    if (platform::ToLowerAscii(TransferEncoding).find("chunked") != std::string::npos)
        return hasLength ? "chunked transfer, its Content-Length does not count"
                         : "chunked transfer, no Content-Length";
    if (!hasLength) return "no Content-Length";
    // Any positive length announces a size.
    if (ContentLength() > 0) return {};
    std::string text(Trim(ContentLengthText));
    // A literal "0" is named as such; other text, such as "-5" or "abc", is quoted.
    return text == "0" ? "Content-Length 0" : "Content-Length '" + text + "' is no size";
}

std::string SAnswerHead::Origin() const {
    // Without a redirect, or with one back to the same URL, only the requested URL is named.
    if (FinalUrl.empty() || FinalUrl == RequestedUrl) return RequestedUrl;
    return FinalUrl + ", redirected from " + RequestedUrl;
}
