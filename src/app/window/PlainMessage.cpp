// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/PlainMessage.h"

#include <QFile>
#include <QGuiApplication>

namespace vexa {

QMessageBox::StandardButton plainMessage(QWidget *owner, const QString &text, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons)
{
    const QString log = qEnvironmentVariable("VEXA_MESSAGE_LOG");
    if (!log.isEmpty()) {
        QFile f(log);
        if (f.open(QIODevice::Append))
            f.write(text.toUtf8() + '\n');
    }
    const QString answer = qEnvironmentVariable("VEXA_MESSAGE_ANSWER").toLower();
    if (answer == u"yes")
        return QMessageBox::Yes;
    if (answer == u"no")
        return QMessageBox::No;
    if (answer == u"ok")
        return QMessageBox::Ok;

    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, buttons, owner);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace vexa
