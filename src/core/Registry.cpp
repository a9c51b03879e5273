// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace vexa {

// Only the file path is kept; each read and write opens its own QSettings on that file, so nothing
// is cached between calls.
Registry::Registry(QString file) : m_file(std::move(file)) {}

QVariant Registry::value(const QString &keyPath, const QString &name) const
{
    QSettings s(m_file, QSettings::IniFormat);
    // The key is keyPath + '/' + name, so keyPath becomes the INI group; a missing key gives an
    // invalid QVariant, whose toString() is empty and toInt() is 0.
    return s.value(keyPath + u'/' + name);
}

bool Registry::setValue(const QString &keyPath, const QString &name, const QVariant &value)
{
    // The store's folder is created first, so the first write to a new store has a folder to go
    // in.
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSettings s(m_file, QSettings::IniFormat);
    s.setValue(keyPath + u'/' + name, value);
    // sync() writes now, so status() reports this write's result rather than a later one's.
    s.sync();
    return s.status() == QSettings::NoError;
}

QString withWhitelistEntry(const QString &whitelist)
{
    const QString entry = QString::fromUtf16(registry::kWhitelistEntry);
    // The contains() check makes repeated calls harmless: an empty whitelist becomes just the
    // entry, and one that already holds it comes back unchanged.
    return whitelist.contains(entry) ? whitelist : whitelist + entry;
}

void updateDecoderWhitelists(Registry &reg)
{
    const QString name = QString::fromUtf16(registry::kWhitelist);
    for (const char16_t *key : {registry::kFfdshowZu, registry::kFfdshowGnu}) {
        const QString path = QString::fromUtf16(key);
        const QString old = reg.value(path, name).toString();
        const QString updated = withWhitelistEntry(old);
        // Only a value that gained the entry is written, so a start with both keys already up to
        // date writes nothing.
        if (updated != old)
            reg.setValue(path, name, updated);
    }
}

void markStreamSourceInUse(Registry &reg)
{
    // Written only when it is not there yet: the store used to be rewritten before every first paint.
    const QString path = QString::fromUtf16(registry::kMirelle);
    const QString name = QString::fromUtf16(registry::kUsingDShow);
    // A missing value reads as 0, so it counts as not set and gets written.
    if (reg.value(path, name).toInt() != 1)
        reg.setValue(path, name, 1);
}

} // namespace vexa
