// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vexa {

// A profile file as the program and the recorder's tools know it: [SECTION] lines and
// KEY=VALUE lines. Sections and keys match without regard to case; values are trimmed.
// Every write goes straight to disk and keeps the rest of the file as it was.
class IniFile
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }
    std::optional<QString> value(const QString &section, const QString &key) const;
    // False when the file cannot be written; the write-failure handler is told.
    bool setValue(const QString &section, const QString &key, const QString &value);
    // Whether the file could be written now (its folder made, a file created in it); leaves
    // the file and the folder's contents as they were.
    bool canWrite() const;

    // Called with the file's path whenever a write fails; the program says once that its
    // settings will not be kept. None by default.
    // The file that could not be written and the system's reason.
    using WriteFailureHandler = std::function<void(const QString &path, const QString &reason)>;
    static void setWriteFailureHandler(WriteFailureHandler handler);

    // Decimal number rule of the settings file: an absent or empty value gives the default,
    // leading digits give their number, anything else gives 0.
    static int parseNumber(const std::optional<QString> &text, int defaultValue);

private:
    QStringList readLines() const;

    QString m_path;
};

} // namespace vexa
