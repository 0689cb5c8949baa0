#pragma once
// One GET of a patch host as the launcher makes it, with what the checks look
// at in the answer, and the rules of the patch host contract that every answer
// the launcher takes as a file must keep.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CHttpClient;

struct HostAnswer {
    std::string url;
    bool bReached = false;
    std::string error;  // the client's text when the host gave no answer or the body broke off
    long status = 0;
    bool bFile = false;  // the client takes the answer as the file asked for
    bool bHasLength = false;
    int64_t length = 0;
    std::string contentType;
    int64_t bodyBytes = 0;

    bool IsFile() const { return bReached && bFile; }
};

// Receives the body as it comes.
using BodySink = std::function<void(const char* bytes, size_t count)>;

// Reads the whole body (until the server ends it, or past one byte more than
// announced) and hands it to `sink`.
HostAnswer FetchAnswer(const CHttpClient& client, const std::string& url, const BodySink& sink = {});

// A rule gives the way an answer breaks it, or an empty text.
using AnswerRule = std::string (*)(const HostAnswer& answer);
// The contract's rules, in the order they are tried.
const std::vector<AnswerRule>& ContractRules();
// The first rule the answer breaks, or an empty text.
std::string FindContractBreach(const HostAnswer& answer);
