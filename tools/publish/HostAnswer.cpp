/*
 * Makes one GET the way the launcher does, counting the body and handing each piece to an optional
 * sink, then holds the answer against an ordered list of contract rules. Each rule returns an
 * empty text when kept or the way it was broken. FindContractBreach stops at the first broken
 * rule, so a later rule only sees answers that the earlier ones passed.
 */
#include "tools/publish/HostAnswer.h"

#include <memory>

#include "engine/transfer/HttpClient.h"

namespace {

constexpr size_t kReadPiece = 64 * 1024;

std::string Reached(const HostAnswer& answer) { return answer.bReached ? std::string() : "no answer: " + answer.error; }

std::string IsFileAnswer(const HostAnswer& answer) {
    std::string cause = answer.head.NotFileCause();
    return cause.empty() ? cause : cause + ": the launcher takes no such answer as the file";
}

std::string HasLength(const HostAnswer& answer) {
    std::string cause = answer.head.SizeCause();
    return cause.empty() ? cause : cause + ": the launcher takes the file as unavailable";
}

std::string LengthIsBody(const HostAnswer& answer) {
    const int64_t length = answer.head.ContentLength();
    // With Content-Length 100, a 100-byte body and no error keeps the rule; 100 bytes with an
    // error means the read failed after the last byte.
    if (answer.bodyBytes == length && answer.error.empty()) return {};
    if (answer.bodyBytes == length) return "the transfer failed at its end: " + answer.error;
    // FetchAnswer stops reading once the count passes the announced length, so the real size is
    // unknown and only "more" can be said.
    std::string body = answer.bodyBytes > length ? "more" : std::to_string(answer.bodyBytes);
    return "Content-Length " + std::to_string(length) + " but the body has " + body + " bytes";
}

}  // namespace

std::string HostAnswer::Redirection() const {
    if (head.FinalUrl.empty() || head.FinalUrl == head.RequestedUrl) return {};
    return " (redirected to " + head.FinalUrl + ")";
}

HostAnswer FetchAnswer(const CHttpClient& client, const std::string& url, const BodySink& sink) {
    HostAnswer answer;
    std::unique_ptr<CHttpRequest> request = client.Open(url);
    answer.head = request->Head();
    // The head is copied before this test, so the requested and final URLs are kept even when the
    // host gave no answer.
    if (!request->HasHead()) {
        answer.error = request->Error();
        return answer;
    }
    answer.bReached = true;
    std::unique_ptr<char[]> buffer(new char[kReadPiece]);
    const bool hasLength = answer.head.bHasContentLength;
    const int64_t length = answer.head.ContentLength();
    for (;;) {
        int64_t count = request->Read(buffer.get(), kReadPiece);
        // A negative count records the client's error and ends the body; a zero count ends it with
        // no error.
        if (count < 0) answer.error = request->Error();
        if (count <= 0) break;
        if (sink) sink(buffer.get(), static_cast<size_t>(count));
        answer.bodyBytes += count;
        // A body longer than announced breaks the contract as soon as it is seen.
        if (hasLength && answer.bodyBytes > length) break;
    }
    return answer;
}

const std::vector<AnswerRule>& ContractRules() {
    static const std::vector<AnswerRule> rules = {&Reached, &IsFileAnswer, &HasLength, &LengthIsBody};
    return rules;
}

std::string FindContractBreach(const HostAnswer& answer) {
    for (AnswerRule rule : ContractRules()) {
        if (std::string breach = rule(answer); !breach.empty()) return breach + answer.Redirection();
    }
    return {};
}
