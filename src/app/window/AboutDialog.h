// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QFont>

// Product name and version, with one button to close.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    AboutDialog(QWidget *owner, int language);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_keyHelp;
    QFont m_keyFont;
    int m_keyHelpHeight = 0;
};
