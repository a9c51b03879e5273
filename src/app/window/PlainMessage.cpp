// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/PlainMessage.h"

#include <QGuiApplication>

namespace vexa {

QMessageBox::StandardButton plainMessage(QWidget *owner, const QString &text, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons)
{
    // The box takes the program's display name as its title, so it reads the same before the main
    // window exists.
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, buttons, owner);
    // exec() blocks until the user answers and returns the pressed standard button as an int.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace vexa
