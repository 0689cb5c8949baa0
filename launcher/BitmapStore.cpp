/*
 * Loads every listed bitmap id once, at construction: it prefers <id>.bmp from the skin folder and
 * falls back to the built-in resource, and converts each image to RGB32. Lookups by id then return
 * a pointer, a copy or a size. An id with neither image is simply absent.
 */
#include "launcher/BitmapStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Every id the window and its buttons draw.
constexpr int kBitmapIds[] = {164, 191, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206,
                              207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222,
                              223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238};

QImage Load(const QString& path) {
    QImage image(path);
    if (image.isNull()) return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

QString CBitmapStore::DefaultSkinFolder() { return QCoreApplication::applicationDirPath() + "/skin"; }

CBitmapStore::CBitmapStore(const QString& skinFolder) {
    // Registers the compiled-in resources so that the ":/bitmaps/" fallback can be read.
    Q_INIT_RESOURCE(velmor_skin);
    QDir folder(skinFolder);
    for (int id : kBitmapIds) {
        QString name = QString::number(id) + ".bmp";
        QImage image;
        if (!skinFolder.isEmpty() && QFileInfo(folder.filePath(name)).isFile()) image = Load(folder.filePath(name));
        // A skin file that fails to decode falls back too, not only a missing one.
        if (image.isNull()) image = Load(":/bitmaps/" + name);
        if (!image.isNull()) m_images.emplace(id, std::move(image));
    }
}

const QImage* CBitmapStore::Find(int id) const {
    auto it = m_images.find(id);
    return it == m_images.end() ? nullptr : &it->second;
}

QImage CBitmapStore::Image(int id) const {
    const QImage* image = Find(id);
    return image ? *image : QImage();
}

bool CBitmapStore::Size(int id, int& width, int& height) const {
    const QImage* image = Find(id);
    // On a missing id, width and height are left untouched.
    if (!image) return false;
    width = image->width();
    height = image->height();
    return true;
}
