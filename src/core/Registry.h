// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariant>

namespace vexa {

// Stand-in for the two registry hives: one INI file, groups named by the key path
// ("HKCU/Software/Zu/ffdshow"). An unwritable store is skipped silently.
class Registry
{
public:
    explicit Registry(QString file);

    QVariant value(const QString &keyPath, const QString &name) const;
    bool setValue(const QString &keyPath, const QString &name, const QVariant &value);

private:
    QString m_file;
};

namespace registry {
inline constexpr char16_t kFfdshowZu[] = u"HKCU/Software/Zu/ffdshow";
inline constexpr char16_t kFfdshowGnu[] = u"HKCU/Software/GNU/ffdshow";
inline constexpr char16_t kWhitelist[] = u"whitelist";
inline constexpr char16_t kWhitelistEntry[] = u"Vexa_Player.exe;";
inline constexpr char16_t kMirelle[] = u"HKLM/SOFTWARE/Mirelle";
inline constexpr char16_t kUsingDShow[] = u"usingDShow";
} // namespace registry

// The program's whitelist entry appended once to the value; returns the new value.
QString withWhitelistEntry(const QString &whitelist);

// Makes sure both decoder keys list the program (start-up step).
void updateDecoderWhitelists(Registry &registry);

// Each player marks the stream source as in use (the source itself never needs it here).
void markStreamSourceInUse(Registry &registry);

} // namespace vexa
