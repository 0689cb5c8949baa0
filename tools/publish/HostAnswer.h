#pragma once
// One GET of a patch host as the launcher makes it, with what the checks look
// at in the answer, and the rules of the patch host contract that every answer
// the launcher takes as a file must keep.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/transfer/AnswerHead.h"

class CHttpClient;

struct HostAnswer {
    bool bReached = false;
    std::string error;  // the client's text when the host gave no answer or the body broke off
    SAnswerHead head;   // the URL asked for and the one answering are set either way
    int64_t bodyBytes = 0;

    bool IsFile() const { return bReached && head.IsFile(); }
    // " (redirected to FINAL)" when another URL answered; empty otherwise.
    std::string Redirection() const;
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
// The first rule the answer breaks, with the redirect's target when one
// answered, or an empty text.
std::string FindContractBreach(const HostAnswer& answer);
