#pragma once

#include <QDialog>

// Product name and version, with one button to close.
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    CAboutDlg(QWidget *owner, int language);

protected:
    void paintEvent(QPaintEvent *event) override;
};
