// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinMessageBox.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// Answers the skinned message boxes a test provokes: each box that opens is noted (its text)
// and ended with the chosen button; a box without buttons is only noted. The check runs on a
// short timer of the event loop, which keeps running inside every modal box.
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
    const QStringList &texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

private:
    void check()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<SkinMessageBox *>(w);
            if (!box || !box->isVisible() || box == m_seen)
                continue;
            m_seen = box;
            m_texts << box->messageStatic()->text();
            if (box->isWithoutButtons())
                continue;
            int answer = m_answer;
            if (!box->button(answer)->isVisible())
                answer = box->button(SkinMessageBox::kIdOk)->isVisible() ? SkinMessageBox::kIdOk : SkinMessageBox::kIdNo;
            box->button(answer)->click();
        }
    }

    QTimer m_poll;
    QPointer<SkinMessageBox> m_seen;
    QStringList m_texts;
    int m_answer;
};
