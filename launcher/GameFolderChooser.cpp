/*
 * Opens a folder dialog at the home folder again and again until the player picks a game folder or
 * cancels, and explains each rejected pick in a message box.
 */
#include "launcher/GameFolderChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "engine/surface/StringTable.h"
#include "launcher/core/GameFolder.h"

std::optional<std::string> ChooseGameFolder() {
    for (;;) {
        QString chosen =
            QFileDialog::getExistingDirectory(nullptr, QStringLiteral("请选择游戏文件夹"), QDir::homePath());
        // An empty result means the dialog was cancelled.
        if (chosen.isEmpty()) return std::nullopt;
        std::string folder = chosen.toStdString();
        if (IsGameFolder(folder)) return folder;
        QMessageBox::information(nullptr, QString::fromUtf8(kApplicationName),
                                 QStringLiteral("这不是游戏文件夹: 其中没有 updater.uif 和 Version.ini."));
    }
}
