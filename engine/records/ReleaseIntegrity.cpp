/*
 * Reads, rewrites and checks the [Integrity] section of a published version list. SplitLines cuts
 * the list into lines with their end offsets. ReadIntegritySection feeds the lines inside the
 * section to CSectionReader, which fills a ReleaseIntegrity with the serial, an optional expiry
 * and the listed files. WithIntegritySection drops every [Integrity] section and appends a freshly
 * written one. VerifyVersionList checks the signature over the whole list, then reads the section,
 * then checks serial and expiry, and stops at the first failure with a verdict and a reason.
 */
#include "engine/records/ReleaseIntegrity.h"

#include <cstdio>

#include "platform/AsciiCase.h"
#include "platform/PlainNumber.h"
#include "platform/ProfileFile.h"

namespace {

// end lets WithIntegritySection copy the original bytes of a line, its line end included.
struct Line {
    std::string_view text;  // without its line end
    size_t end = 0;         // offset after the line end
};

// The lines of `bytes`, each without "\n" or "\r\n".
std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    size_t start = 0;
    // An empty list gives no lines, a last line without '\n' ends at bytes.size(), and a trailing
    // '\n' adds no empty line.
    while (start < bytes.size()) {
        size_t newline = bytes.find('\n', start);
        size_t end = newline == std::string_view::npos ? bytes.size() : newline + 1;
        std::string_view text = bytes.substr(start, (newline == std::string_view::npos ? end : newline) - start);
        // "a\r\n" gives "a"; only the one '\r' before the '\n' is removed.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines.push_back({text, end});
        start = end;
    }
    return lines;
}

// "HEX SIZE": the digest, blanks, the size.
std::optional<ListedFile> ParseListedFile(std::string_view name, std::string_view value) {
    // The digest is everything before the first blank or tab, and the size is the trimmed rest.
    size_t blank = value.find_first_of(" \t");
    if (blank == std::string_view::npos) return std::nullopt;
    std::optional<platform::Sha256Digest> digest = platform::ParseSha256Hex(value.substr(0, blank));
    std::optional<uint64_t> size = platform::ParsePlainNumber(platform::TrimProfileText(value.substr(blank)));
    if (!digest || !size) return std::nullopt;
    return ListedFile{std::string(name), *digest, *size};
}

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Counts years from March, so January and February belong to the year before and a leap day
    // falls at the year's end.
    year -= month <= 2;
    const int64_t era = year / 400;
    const int64_t yearOfEra = year - era * 400;
    // Trace 1970-01-01: year becomes 1969 and month index 10, so dayOfYear = 306. Then era = 4,
    // yearOfEra = 369 and dayOfEra = 134685 + 92 - 3 + 306 = 135080.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 4 * 146097 + 135080 = 719468, so the subtraction makes 1970-01-01 day 0.
    return era * 146097 + dayOfEra - 719468;
}

int DaysInMonth(int64_t year, int64_t month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year and 1900 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Needs month in 1..12; ParseUtcTime tests the month before calling this.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

constexpr int64_t kSecondsPerDay = 86400;

class CSectionReader {
public:
    CSectionReader(ReleaseIntegrity& integrity, std::string& error) : m_integrity(integrity), m_error(error) {}

    // One line of the section; false when it is malformed.
    bool Read(size_t lineNumber, std::string_view line) {
        std::string_view trimmed = platform::TrimProfileText(line);
        // Blank lines and ';' comment lines are skipped.
        if (trimmed.empty() || trimmed.front() == ';') return true;
        size_t equals = trimmed.find('=');
        std::string_view key = platform::TrimProfileText(trimmed.substr(0, equals));
        if (equals == std::string_view::npos || key.empty()) return Fail(lineNumber, "not a key=value line");
        std::string_view value = platform::TrimProfileText(trimmed.substr(equals + 1));
        // Keys are compared without regard to ASCII case, so "serial" after "Serial" fails, and so
        // does a file name given twice.
        for (const std::string& seen : m_keys) {
            if (platform::EqualIgnoringAsciiCase(seen, key))
                return Fail(lineNumber, std::string(key) + " is given twice");
        }
        m_keys.emplace_back(key);
        // Serial and Expires are matched before file entries, so a file with either name cannot be
        // listed.
        if (platform::EqualIgnoringAsciiCase(key, kSerialKey)) {
            std::optional<uint64_t> serial = platform::ParsePlainNumber(value);
            if (!serial) return Fail(lineNumber, "Serial '" + std::string(value) + "' is not a number");
            m_integrity.serial = *serial;
            m_bSerial = true;
        } else if (platform::EqualIgnoringAsciiCase(key, kExpiresKey)) {
            m_integrity.expires = ParseUtcTime(value);
            if (!m_integrity.expires) {
                return Fail(lineNumber, "Expires '" + std::string(value) + "' is not a time like 2027-01-31T00:00:00Z");
            }
        } else if (std::optional<ListedFile> file = ParseListedFile(key, value)) {
            m_integrity.files.push_back(std::move(*file));
        } else {
            return Fail(lineNumber, std::string(key) + " '" + std::string(value) +
                                        "' is not a SHA-256 (64 hexadecimal digits) and a size");
        }
        return true;
    }

    // Serial is required; Expires and the file entries are not, and a section with no files
    // passes.
    bool Finish() {
        if (m_bSerial) return true;
        m_error = "[Integrity] has no Serial";
        return false;
    }

private:
    bool Fail(size_t lineNumber, const std::string& why) {
        m_error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    }

    ReleaseIntegrity& m_integrity;
    std::string& m_error;
    std::vector<std::string> m_keys;
    bool m_bSerial = false;
};

}  // namespace

std::string PatchIntegrityName(uint32_t patchNumber) {
    char name[16];
    // 16 bytes hold "pv", ten digits and the terminator.
    std::snprintf(name, sizeof name, "pv%.4u", patchNumber);
    return name;
}

std::string ListedFile::Mismatch(uint64_t actualSize, const std::optional<platform::Sha256Digest>& digest) const {
    // Size is compared first; an empty result means the file matches.
    if (actualSize != size) {
        return std::to_string(actualSize) + " bytes where the list says " + std::to_string(size);
    }
    if (!digest) return "its SHA-256 could not be computed";
    if (*digest != sha256) {
        return "SHA-256 " + platform::Sha256Hex(*digest) + " where the list says " + platform::Sha256Hex(sha256);
    }
    return {};
}

const ListedFile* ReleaseIntegrity::Find(std::string_view name) const {
    for (const ListedFile& file : files) {
        // First match without regard to ASCII case, or null.
        if (platform::EqualIgnoringAsciiCase(file.name, name)) return &file;
    }
    return nullptr;
}

IntegrityReading ReadIntegritySection(std::string_view list, ReleaseIntegrity& integrity, std::string& error) {
    // Reset so that a failed read leaves nothing from an earlier call.
    integrity = ReleaseIntegrity();
    CSectionReader reader(integrity, error);
    bool inSection = false, seen = false;
    size_t lineNumber = 0;
    for (const Line& line : SplitLines(list)) {
        ++lineNumber;
        if (std::optional<std::string_view> section = platform::ProfileSectionOf(line.text)) {
            // Any other section header ends the [Integrity] part.
            inSection = platform::EqualIgnoringAsciiCase(*section, kIntegritySection);
            // A second [Integrity] header is malformed even when the first was empty.
            if (inSection && seen) {
                error = "line " + std::to_string(lineNumber) + ": a second [Integrity] section";
                return IntegrityReading::Malformed;
            }
            seen = seen || inSection;
        } else if (inSection && !reader.Read(lineNumber, line.text)) {
            return IntegrityReading::Malformed;
        }
    }
    // No section is Absent, kept apart from Malformed.
    if (!seen) return IntegrityReading::Absent;
    return reader.Finish() ? IntegrityReading::Read : IntegrityReading::Malformed;
}

std::string WithIntegritySection(std::string_view list, const ReleaseIntegrity& integrity) {
    // CRLF when the list is empty or holds any CRLF; otherwise LF.
    const char* newline = list.empty() || list.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::string kept;
    bool inSection = false;
    size_t start = 0;
    for (const Line& line : SplitLines(list)) {
        if (std::optional<std::string_view> section = platform::ProfileSectionOf(line.text)) {
            inSection = platform::EqualIgnoringAsciiCase(*section, kIntegritySection);
        }
        // Copies the original bytes with their line ends; the next header after [Integrity] ends
        // the section and is kept.
        if (!inSection) kept.append(list.substr(start, line.end - start));
        start = line.end;
    }
    // A last line without a line end gets one, so the new header starts on its own line.
    if (!kept.empty() && kept.back() != '\n') kept += newline;
    kept += std::string("[") + kIntegritySection + "]" + newline;
    kept += std::string(kSerialKey) + "=" + std::to_string(integrity.serial) + newline;
    // Written in the shapes CSectionReader accepts; Expires only when set, and files in stored
    // order.
    if (integrity.expires) kept += std::string(kExpiresKey) + "=" + FormatUtcTime(*integrity.expires) + newline;
    for (const ListedFile& file : integrity.files) {
        kept += file.name + "=" + platform::Sha256Hex(file.sha256) + " " + std::to_string(file.size) + newline;
    }
    return kept;
}

ListVerification VerifyVersionList(std::string_view list, std::string_view signature,
                                   const std::vector<platform::CEd25519Key>& trustedKeys, uint64_t lastAcceptedSerial,
                                   int64_t nowUtc) {
    ListVerification result;
    // The verdict keeps its initial value here, not BadSignature.
    if (signature.empty()) {
        result.reason = "there is no signature";
        return result;
    }
    result.verdict = ListVerdict::BadSignature;
    if (signature.size() != platform::kEd25519SignatureSize) {
        result.reason = "the signature is " + std::to_string(signature.size()) + " bytes, not " +
                        std::to_string(platform::kEd25519SignatureSize);
        return result;
    }
    // signer ends as the index of the first key that verifies, or as the key count when none do,
    // which is also the case with no keys at all.
    for (result.signer = 0; result.signer < trustedKeys.size(); ++result.signer) {
        if (trustedKeys[result.signer].Verify(list, signature)) break;
    }
    if (result.signer == trustedKeys.size()) {
        result.reason =
            std::string("the signature does not verify with ") +
            (trustedKeys.size() == 1 ? "the trusted key"
                                     : "any of the " + std::to_string(trustedKeys.size()) + " trusted keys") +
            ": the list was changed after it was signed, or another key signed it";
        return result;
    }
    std::string error;
    // The section is read only after the signature has verified.
    switch (ReadIntegritySection(list, result.integrity, error)) {
        case IntegrityReading::Absent:
            result.verdict = ListVerdict::NoIntegritySection;
            result.reason = "the list has no [Integrity] section";
            return result;
        case IntegrityReading::Malformed:
            result.verdict = ListVerdict::Malformed;
            result.reason = "[Integrity] " + error;
            return result;
        case IntegrityReading::Read: break;
    }
    // An equal serial is accepted, so only a lower one fails.
    if (result.integrity.serial < lastAcceptedSerial) {
        result.verdict = ListVerdict::LowerSerial;
        result.reason = "Serial " + std::to_string(result.integrity.serial) + " is below " +
                        std::to_string(lastAcceptedSerial) + ", the one last accepted: an older list served again";
        return result;
    }
    // nowUtc equal to the expiry already counts as expired; a list without Expires never expires.
    if (result.integrity.expires && nowUtc >= *result.integrity.expires) {
        result.verdict = ListVerdict::Expired;
        result.reason = "the list expired at " + FormatUtcTime(*result.integrity.expires);
        return result;
    }
    result.verdict = ListVerdict::Accepted;
    return result;
}

std::string FormatUtcTime(int64_t seconds) {
    // Floor division for negative times: -1 gives day -1 and rest 86399, which prints as
    // 1969-12-31T23:59:59Z.
    int64_t days = seconds >= 0 ? seconds / kSecondsPerDay : (seconds - kSecondsPerDay + 1) / kSecondsPerDay;
    int64_t rest = seconds - days * kSecondsPerDay;
    // Civil date from days (the inverse of DaysFromCivil).
    days += 719468;
    // Floor division by the 146097 days of a 400-year era.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // yearOfEra lies in 0..399, corrected for the leap days of 4, 100 and 400 years.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // monthIndex counts from March: 0..9 are March to December, and 10 and 11 are January and
    // February, which the next line moves into the following year.
    const int64_t month = monthIndex + (monthIndex < 10 ? 3 : -9);
    const int64_t year = yearOfEra + era * 400 + (month <= 2);
    char text[128];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return text;
}

std::optional<int64_t> ParseUtcTime(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    // Exactly 20 characters, so fractions and offsets are refused.
    if (text.size() != kShape.size()) return std::nullopt;
    for (size_t i = 0; i < kShape.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        // 'd' needs a digit and every other character must match, so "2027-01-31T00:00:00Z" passes
        // and a lowercase 't' or 'z' fails.
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
    }
    auto field = [&text](size_t at, size_t width) {
        int64_t value = 0;
        // The digits are checked already, and four at most cannot overflow.
        for (size_t i = at; i < at + width; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    int64_t year = field(0, 4), month = field(5, 2), day = field(8, 2);
    int64_t hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    // Years before 1970 and a second of 60 are refused, and 2027-02-29 fails because 2027 is not a
    // leap year.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }
    // 1970-01-02T00:00:01Z gives 1 * 86400 + 1 = 86401.
    return DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}
