// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinMessageBox.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// Answers the message boxes a test provokes, the skinned ones and the framework's plain one:
// each box that opens is noted (its text) and ended with the chosen button; a skinned box
// without buttons is only noted. The check runs on a short timer of the event loop, which keeps
// running inside every modal box.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(int answer = SkinMessageBox::kIdOk) : m_answer(answer)
    {
        m_poll.setInterval(5);
        connect(&m_poll, &QTimer::timeout, this, &BoxAnswerer::check);
        m_poll.start();
    }
    void setAnswer(int answer) { m_answer = answer; }
    // The first line of each box, in order.
    const QStringList &texts() const { return m_texts; }
    // Each box's whole text (a second line after a line break), one line each.
    QString log() const { return m_log; }
    void clear()
    {
        m_texts.clear();
        m_log.clear();
    }

private:
    void check()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w == m_seen)
                continue;
            if (auto *box = qobject_cast<SkinMessageBox *>(w))
                answer(box);
            else if (auto *plain = qobject_cast<QMessageBox *>(w))
                answer(plain);
        }
    }

    void note(QWidget *box, const QString &text, const QString &second = QString())
    {
        m_seen = box;
        m_texts << text;
        m_log += second.isEmpty() ? text + u'\n' : text + u'\n' + second + u'\n';
    }

    void answer(SkinMessageBox *box)
    {
        const SkinLabel *second = box->secondMessageStatic();
        note(box, box->messageStatic()->text(), second->isVisible() ? second->text() : QString());
        if (box->isWithoutButtons())
            return;
        int answer = m_answer;
        if (!box->button(answer)->isVisible())
            answer = box->button(SkinMessageBox::kIdOk)->isVisible() ? SkinMessageBox::kIdOk
                                                                     : SkinMessageBox::kIdNo;
        box->button(answer)->click();
    }

    void answer(QMessageBox *box)
    {
        note(box, box->text());
        const QMessageBox::StandardButton wanted = m_answer == SkinMessageBox::kIdYes  ? QMessageBox::Yes
                                                   : m_answer == SkinMessageBox::kIdNo ? QMessageBox::No
                                                                                       : QMessageBox::Ok;
        QAbstractButton *button = box->button(wanted);
        if (!button)
            button = box->escapeButton();
        if (!button)
            button = box->defaultButton();
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().constFirst();
        if (button)
            button->click();
    }

    QTimer m_poll;
    QPointer<QWidget> m_seen;
    QStringList m_texts;
    QString m_log;
    int m_answer;
};
