// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace testsupport {

// Acts on modal windows as they come up (a folder picker, a window run with exec()), one step
// per window, until every step has run. A step returns true when it handled the window.
class ModalSteps : public QObject
{
public:
    using Step = std::function<bool(QWidget *modal)>;
    explicit ModalSteps(QList<Step> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || m_steps.isEmpty() || !modal->isVisible())
                return;
            if (m_steps.first()(modal))
                m_steps.removeFirst();
        });
        m_timer.start();
    }
    bool finished() const { return m_steps.isEmpty(); }

private:
    QList<Step> m_steps;
    QTimer m_timer;
};

} // namespace testsupport
