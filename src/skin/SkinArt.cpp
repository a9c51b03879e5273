// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinArt.h"

#include "skin/SkinArtRenderer.h"
#include "skin/SkinStyle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <cmath>

namespace vexa {

namespace {

struct State
{
    bool folderSet = false;
    QString folder;
    // The ratio is stored in hundredths so that ratios such as 1.5 and 2.0 keep separate entries,
    // 150 and 200.
    QHash<QPair<int, int>, QPixmap> cache; // (number, ratio x 100)
};

State &state()
{
    static State instance;
    return instance;
}

QString defaultFolder()
{
    // Without an application object there is no program folder, and the empty result turns
    // overrides off.
    if (!QCoreApplication::instance())
        return {};
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("skin"));
}

// A designer's file, checked before it is decoded: it must be a readable PNG of sane size.
QImage loadOverride(SkinBitmap bitmap, qreal dpr)
{
    const int number = skinBitmapNumber(bitmap);
    if (number <= 0)
        return {};
    const QString folder = SkinArt::overrideFolder();
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    QStringList names;
    // Above ratio 1 the @2x file is tried first, then the plain one; at ratio 1 only the plain one
    // is tried.
    if (dpr > 1.0)
        names << QStringLiteral("%1@2x.png").arg(number);
    names << QStringLiteral("%1.png").arg(number);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (!QFileInfo(path).isFile())
            continue;
        QImageReader reader(path, "png");
        if (!reader.canRead())
            continue;
        const QSize size = reader.size();
        // The size is read from the file header before decoding, so a picture wider or taller than
        // kMaxOverrideSide is skipped without loading its pixels.
        if (!size.isValid() || size.width() > SkinArt::kMaxOverrideSide || size.height() > SkinArt::kMaxOverrideSide)
            continue;
        QImage image = reader.read();
        if (image.isNull())
            continue;
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The ratio comes from the file name, not from the request: a plain file used on a ratio 2
        // screen keeps ratio 1 and lays out at its own pixel size.
        image.setDevicePixelRatio(name.contains(QLatin1Char('@')) ? 2.0 : 1.0);
        return image;
    }
    return {};
}

qreal applicationRatio()
{
    const qreal ratio = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                            ? qGuiApp->devicePixelRatio()
                            : 1.0;
    // Fractional ratios round up, so 1.25 renders at 2, and anything below 1 becomes 1.
    return std::max<qreal>(1.0, std::ceil(ratio));
}

} // namespace

QPixmap SkinArt::bitmap(SkinBitmap bitmap)
{
    return SkinArt::bitmap(bitmap, applicationRatio());
}

QPixmap SkinArt::bitmap(SkinBitmap bitmap, qreal dpr)
{
    const QPair<int, int> key(skinBitmapNumber(bitmap), int(std::lround(dpr * 100)));
    auto &cache = state().cache;
    if (auto it = cache.constFind(key); it != cache.cend())
        return it.value();
    const QImage picture = image(bitmap, dpr);
    // Null results are cached too, so a bitmap without art is not looked up again until the cache
    // is cleared.
    QPixmap pixmap = picture.isNull() ? QPixmap() : QPixmap::fromImage(picture);
    cache.insert(key, pixmap);
    return pixmap;
}

QImage SkinArt::image(SkinBitmap bitmap, qreal dpr)
{
    if (QImage designed = loadOverride(bitmap, dpr); !designed.isNull())
        return designed;
    return renderSkinBitmap(bitmap, dpr);
}

QSize SkinArt::size(SkinBitmap bitmap)
{
    // An override's logical size wins over the table's size; the file is read on each call,
    // because this path is not cached.
    if (QImage designed = loadOverride(bitmap, 1.0); !designed.isNull())
        return designed.deviceIndependentSize().toSize();
    return skinBitmapSize(bitmap);
}

QString SkinArt::overrideFolder()
{
    State &s = state();
    // Once a folder has been set, it is used even when it is empty, and an empty folder turns
    // overrides off.
    return s.folderSet ? s.folder : defaultFolder();
}

void SkinArt::setOverrideFolder(const QString &folder)
{
    State &s = state();
    s.folderSet = true;
    s.folder = folder;
    // Cached pixmaps may have come from the previous folder, so all of them are dropped.
    s.cache.clear();
}

void SkinArt::clearCache() { state().cache.clear(); }

void SkinArt::drawBackground(QPainter &painter, const QRect &rect, SkinBitmap bitmap)
{
    const QPixmap background = SkinArt::bitmap(bitmap);
    if (background.isNull())
        painter.fillRect(rect, QColor(skin::kPanel));
    else
        painter.drawPixmap(rect.topLeft(), background);
}

} // namespace vexa
