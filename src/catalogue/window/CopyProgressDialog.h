// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinWindow.h"

#include <QDialog>
#include <QPointer>

class SkinLabel;
class SkinButton;

// The skinned window of a long copy: "Copying...", how far it got, and a Cancel button
// (Escape too). It only reports the wish to cancel; the caller closes it when the copy ends.
// No parent object, like the message box, so that a disabled owner does not disable it.
class CopyProgressDialog : public vexa::SkinWindow<QDialog>
{
    Q_OBJECT
public:
    static constexpr int kWidth = 364;
    static constexpr int kHeight = 168;
    static constexpr int kCancelId = 2;

    CopyProgressDialog(QWidget *owner, int lang);

    void setProgress(qint64 done, qint64 total);
    // Progress told in words of the caller's own (a clip's time left), the bar at permille.
    void setShownProgress(int permille, const QString &text);
    // In place of "Copying...", for other long work shown the same way.
    void setMessage(const QString &text);
    SkinButton *cancelButton() const { return m_cancel; }
    QString progressText() const;
    bool isCancelRequested() const { return m_cancelRequested; }

    int exec() override;

public slots:
    // Closing the window means cancelling the copy; the window itself stays until it ends.
    void reject() override;

signals:
    void cancelRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool freeSpaceDrags() const override { return false; }
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<QWidget> m_owner;
    SkinButton *m_icon = nullptr;
    SkinButton *m_cancel = nullptr;
    SkinLabel *m_message = nullptr;
    SkinLabel *m_progress = nullptr;
    int m_permille = 0;
    bool m_cancelRequested = false;
};
