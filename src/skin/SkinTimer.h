// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

namespace vexa {

// A timer a control can be given in place of its own, so that tests step its time by hand.
class SkinTimer : public QObject
{
    Q_OBJECT
public:
    explicit SkinTimer(QObject *parent = nullptr);

    // (Re)starts a repeating timer with the period `ms`.
    virtual void start(int ms);
    virtual void stop();
    virtual bool isActive() const;
    virtual int interval() const;

signals:
    void timeout();

private:
    QTimer m_timer;
};

} // namespace vexa
