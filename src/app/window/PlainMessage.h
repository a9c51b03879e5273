// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QString>

namespace vexa {

// The framework's plain message box, used before the main window and its skinned box exist.
QMessageBox::StandardButton plainMessage(QWidget *owner, const QString &text, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok);

} // namespace vexa
