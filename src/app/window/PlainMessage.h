// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QString>

namespace vexa {

// The framework's plain message box, used before the main window and its skinned box exist.
// VEXA_MESSAGE_LOG=<file> appends every text shown to that file and VEXA_MESSAGE_ANSWER=yes|no|ok
// answers at once: process-level tests use them, since they cannot click into another process.
QMessageBox::StandardButton plainMessage(QWidget *owner, const QString &text, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok);

} // namespace vexa
