#pragma once
// How the extraction judges an entry before it writes anything, shared by the
// extraction and by the reading that checks a patch without writing.
#include <string>

#include "patcharchive/ZipFileHeader.h"

class CZipArchive;

// The buffer sizes a patch is read with.
void SetPatchBufferSizes(CZipArchive& archive);

struct EntryPlan {
    std::string name;      // as the archive names it, converted
    std::string relative;  // below the destination: drive and leading '\' stripped
    bool folder = false;   // makes a folder and carries no bytes
    std::string refusal;   // the failure when the entry must not be written
};

EntryPlan PlanEntry(const CZipFileHeader& header);
// Why OpenEntry refused the entry.
std::string DescribeOpenRefusal(const CZipFileHeader& header);
// Why CloseEntry did not report the entry complete.
std::string DescribeCloseResult(const std::string& name, int result);
// A reader's error, with the entry it arose in when there is one.
std::string NamingTheEntry(const std::string& entry, const std::string& reason);
