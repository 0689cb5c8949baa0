/*
 * Counts each finding by its level and prints it as one line, then prints the totals.
 */
#include "tools/publish/HostFindings.h"

void CHostFindings::Print(const char* level, const std::string& what, const std::string& text) {
    // "%-4s" pads the level so that "ok" lines up with "note" and "FAIL". The flush shows each
    // finding as soon as it is made.
    std::fprintf(m_pOut, "%-4s %s: %s\n", level, what.c_str(), text.c_str());
    std::fflush(m_pOut);
}

void CHostFindings::Ok(const std::string& what, const std::string& text) {
    ++m_nOk;
    Print("ok", what, text);
}

void CHostFindings::Note(const std::string& what, const std::string& text) {
    ++m_nNotes;
    Print("note", what, text);
}

void CHostFindings::Fail(const std::string& what, const std::string& text) {
    ++m_nFailures;
    Print("FAIL", what, text);
}

void CHostFindings::PrintSummary(const std::string& host) const {
    std::fprintf(m_pOut, "%s: %d ok, %d note%s, %d FAIL\n", host.c_str(), m_nOk, m_nNotes, m_nNotes == 1 ? "" : "s",
                 m_nFailures);
}
