#pragma once
// What a host check found, one line each as it is found: "ok", "note" (players
// are not hurt, but the operator may not have meant it) or "FAIL" (players
// would fail), each with what it is about; then a summary line with the counts.
#include <cstdio>
#include <string>

class CHostFindings {
public:
    explicit CHostFindings(std::FILE* out = stdout) : m_pOut(out) {}

    void Ok(const std::string& what, const std::string& text);
    void Note(const std::string& what, const std::string& text);
    void Fail(const std::string& what, const std::string& text);
    // "HOST: 7 ok, 1 note, 0 FAIL".
    void PrintSummary(const std::string& host) const;

    int Failures() const { return m_nFailures; }

private:
    void Print(const char* level, const std::string& what, const std::string& text);

    std::FILE* m_pOut;
    int m_nOk = 0;
    int m_nNotes = 0;
    int m_nFailures = 0;
};
