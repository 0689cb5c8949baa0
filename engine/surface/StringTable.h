#pragma once
// The launcher's string table: the user messages, in the order of their ids.
#include <string>

// The text of a string id; an empty text for an id the table does not hold.
std::string LoadStringText(int id);

// The program's name: the caption of its message boxes and its window, the name of
// its lock, the user agent of its requests.
constexpr const char* kApplicationName = "Velmor Updater";
