#pragma once
// Asks the player where the game is, when the launcher finds no game folder by
// itself: a folder chooser that takes only a folder with updater.uif and
// Version.ini, and asks again after any other.
#include <optional>
#include <string>

// The folder picked, nothing when the player cancels.
std::optional<std::string> ChooseGameFolder();
