// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinWindow.h"

#include <QDialog>
#include <QPointer>
#include <QRect>

class SkinLabel;
class SkinButton;

// The skinned modal box of every question and notice: an icon, one or two lines of text and up
// to three buttons (OK, Yes, No). It disables its owner while it is open and, per flag, enables
// it again when it goes. exec() returns 1 (OK, or Enter on a warning box), 6 (Yes), 7 (No) or 2
// (Escape, closed from outside with closeMessageBox(), or no kind set).
//
// The box has no parent object: disabling the owner must not disable the box with it.
class SkinMessageBox : public vexa::SkinWindow<QDialog>
{
    Q_OBJECT
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdYes = 6;
    static constexpr int kIdNo = 7;

    static constexpr int kKindNotSet = -2;
    static constexpr int kKindOkCancel = 1;
    static constexpr int kKindYesNo = 4;
    static constexpr int kKindWarning = 48;
    static constexpr int kKindInformation = 64;

    static constexpr int kWidth = 364;
    static constexpr int kHeight = 168;
    static constexpr int kHeightWithoutButtons = 139;
    static constexpr int kOwnerWidth = 1024; // the main window's layout size, not its real one
    static constexpr int kOwnerHeight = 700;
    static constexpr int kIconId = 1000;

    static QString windowTitleText();

    explicit SkinMessageBox(QWidget *owner, int lang = 0);
    ~SkinMessageBox() override;

    void setKind(int kind) { m_kind = kind; }
    int kind() const { return m_kind; }
    // -1: the kind chooses the icon.
    void setIconKind(int iconKind) { m_iconKind = iconKind; }
    void setText(const QString &text) { m_text = text; }
    void setSecondText(const QString &text) { m_secondText = text; }
    void setYesText(const QString &text) { m_yesText = text; }
    void setNoText(const QString &text) { m_noText = text; }
    // In screen pixels; a rectangle with left -1 centres the box on its owner.
    void setPlacement(const QRect &placement) { m_placement = placement; }
    void setWithoutButtons(bool without);
    bool isWithoutButtons() const { return m_withoutButtons; }
    void setEnableOwnerAtEnd(bool enable) { m_enableOwnerAtEnd = enable; }
    void setCentredText(bool centred) { m_centredText = centred; }

    // The button with this result id (1, 6 or 7), or the icon (1000).
    SkinButton *button(int id) const;
    SkinLabel *messageStatic() const { return m_message; }
    SkinLabel *secondMessageStatic() const { return m_second; }

    // The skin bitmap of the icon for this box.
    vexa::SkinBitmap iconBitmap() const;

    int exec() override;
    void reject() override { done(kIdCancel); }
    void accept() override { done(kIdOk); }

    // What closeMessageBox() does to an open box: hide it and end it with 2.
    void closeFromOutside();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void arrange();
    bool hasButton(int id) const;
    QString buttonText(int id) const;

    QPointer<QWidget> m_owner;
    int m_lang = 0;
    int m_kind = kKindNotSet;
    int m_iconKind = -1;
    QString m_text;
    QString m_secondText;
    QString m_yesText;
    QString m_noText;
    QRect m_placement = QRect(-1, 0, 0, 0);
    bool m_withoutButtons = false;
    bool m_enableOwnerAtEnd = true;
    bool m_centredText = true;
    bool m_ran = false;
    SkinButton *m_icon = nullptr;
    SkinButton *m_ok = nullptr;
    SkinButton *m_yes = nullptr;
    SkinButton *m_no = nullptr;
    SkinLabel *m_message = nullptr;
    SkinLabel *m_second = nullptr;
};
