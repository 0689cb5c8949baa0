#include "tools/publish/HostAnswer.h"

#include <memory>

#include "engine/transfer/HttpClient.h"

namespace {

constexpr size_t kReadPiece = 64 * 1024;

std::string Reached(const HostAnswer& answer) { return answer.bReached ? std::string() : "no answer: " + answer.error; }

std::string IsFileStatus(const HostAnswer& answer) {
    if (answer.IsFile()) return {};
    return "status " + std::to_string(answer.status) + ": the launcher takes no such answer as the file";
}

std::string HasLength(const HostAnswer& answer) {
    if (!answer.bHasLength) return "no Content-Length: the launcher takes the file as unavailable";
    if (answer.length == 0) return "Content-Length is 0: the launcher takes the file as unavailable";
    return {};
}

std::string LengthIsBody(const HostAnswer& answer) {
    if (answer.bodyBytes == answer.length && answer.error.empty()) return {};
    if (answer.bodyBytes == answer.length) return "the transfer failed at its end: " + answer.error;
    std::string body = answer.bodyBytes > answer.length ? "more" : std::to_string(answer.bodyBytes);
    return "Content-Length " + std::to_string(answer.length) + " but the body has " + body + " bytes";
}

}  // namespace

HostAnswer FetchAnswer(const CHttpClient& client, const std::string& url, const BodySink& sink) {
    HostAnswer answer;
    answer.url = url;
    std::unique_ptr<CHttpRequest> request = client.Open(url, answer.error);
    if (!request) return answer;
    answer.bReached = true;
    answer.status = request->StatusCode();
    answer.bFile = request->IsFile();
    answer.bHasLength = request->HasContentLength();
    answer.length = request->ContentLength();
    answer.contentType = request->ContentType();
    std::unique_ptr<char[]> buffer(new char[kReadPiece]);
    for (;;) {
        int64_t count = request->Read(buffer.get(), kReadPiece, answer.error);
        if (count <= 0) break;
        if (sink) sink(buffer.get(), static_cast<size_t>(count));
        answer.bodyBytes += count;
        // A body longer than announced breaks the contract as soon as it is seen.
        if (answer.bHasLength && answer.bodyBytes > answer.length) break;
    }
    return answer;
}

const std::vector<AnswerRule>& ContractRules() {
    static const std::vector<AnswerRule> rules = {&Reached, &IsFileStatus, &HasLength, &LengthIsBody};
    return rules;
}

std::string FindContractBreach(const HostAnswer& answer) {
    for (AnswerRule rule : ContractRules()) {
        if (std::string breach = rule(answer); !breach.empty()) return breach;
    }
    return {};
}
