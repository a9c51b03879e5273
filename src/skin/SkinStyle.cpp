// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinStyle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>

namespace vexa {

// Example: a cell of 15 gives lround(13.04) = 13 pixels. The size never drops below 1.
QFont fontFromCellHeight(const QStringList &families, int cellHeight, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    // Arial's cell is 1.15 em; the fallbacks are close enough for the same ratio.
    font.setPixelSize(std::max(1, int(std::lround(cellHeight / 1.15))));
    return font;
}

QFont mainWindowFont(int number, int lang)
{
    // Language index 3 uses the first family list and cells of 11 and 13 instead of 15 and 17. The
    // font number is cut to 1..4, so 0 gives font 1 and 9 gives font 4. Only font 1 is normal
    // weight.
    const bool chinese = lang == 3;
    const int heights[] = {chinese ? 11 : 15, chinese ? 11 : 15, chinese ? 13 : 17, chinese ? 13 : 17};
    const int index = std::clamp(number, 1, 4) - 1;
    const QStringList families = chinese
                                     ? QStringList{QStringLiteral("ArialUni"), QStringLiteral("Noto Sans CJK TC")}
                                     : QStringList{QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                                   QStringLiteral("Noto Sans CJK KR")};
    return fontFromCellHeight(families, heights[index], index > 0);
}

namespace {

// Moves a window with the mouse until the left button comes up.
class ManualWindowDrag : public QObject
{
public:
    // The offset from the frame's top-left to the press point is kept so the window holds its
    // place under the pointer. The filter is installed on the whole application so it sees mouse
    // events for every widget.
    ManualWindowDrag(QWidget *window, const QPoint &globalPressPos)
        : m_window(window), m_offset(globalPressPos - window->frameGeometry().topLeft())
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A move without the left button, or after the window is gone, ends the drag. Moves with
        // the button held are consumed. A release ends the drag but still passes the event on.
        if (event->type() == QEvent::MouseMove) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (!(mouse->buttons() & Qt::LeftButton) || !m_window) {
                deleteLater();
                return false;
            }
            m_window->move(mouse->globalPosition().toPoint() - m_offset);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease)
            deleteLater();
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPoint m_offset;
};

} // namespace

void startWindowDrag(QWidget *widget, const QPoint &globalPressPos)
{
    if (!widget)
        return;
    QWidget *window = widget->window();
    // The window system's move is preferred. The fallback runs when there is no handle or
    // startSystemMove returns false. The fallback object has no parent and deletes itself.
    if (QWindow *handle = window->windowHandle(); handle && handle->startSystemMove())
        return;
    new ManualWindowDrag(window, globalPressPos);
}

void centreOverOwner(QWidget *window, const QWidget *owner)
{
    QRect around;
    if (owner)
        around = owner->window()->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        around = screen->availableGeometry();
    // Example: an owner frame at (100, 100), 400 x 300, with a 200 x 100 window places the window
    // at (200, 200).
    window->move(around.x() + (around.width() - window->width()) / 2,
                 around.y() + (around.height() - window->height()) / 2);
}

void keepAboveOwner(QWidget *window, const QWidget *owner)
{
    // winId() creates the native window so windowHandle() exists. The transient parent is set only
    // when both handles exist.
    window->winId();
    if (owner && owner->window()->windowHandle() && window->windowHandle())
        window->windowHandle()->setTransientParent(owner->window()->windowHandle());
}

} // namespace vexa
