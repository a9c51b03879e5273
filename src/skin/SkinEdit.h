// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

// A text box in its own colours and font with an optional bevelled border: an outer widget
// holding a standard edit. It reports the inner edit's focus and changes with its own id:
// focusIn, focusOut, textChanged and limitReached (the edit refused text because it was full:
// a multi-line edit without vertical scrolling cannot grow past the lines it shows, a single
// line edit past its text limit).
class SkinEdit : public QWidget
{
    Q_OBJECT
public:
    enum EditStyle {
        MultiLine = 0x01,
        ReadOnly = 0x02,
        AutoHScroll = 0x04,
        AutoVScroll = 0x08,
        WantReturn = 0x10,
        Centre = 0x20,
        Right = 0x40,
    };
    Q_DECLARE_FLAGS(EditStyles, EditStyle)

    static constexpr int kInnerId = 3000;

    explicit SkinEdit(QWidget *parent = nullptr, int id = 0);

    int id() const { return m_id; }

    QString editText() const;
    void setEditText(const QString &text);

    // Replaces the inner edit by one with these styles, keeping text, font and colours.
    void recreateInnerEdit(EditStyles styles);
    EditStyles editStyles() const { return m_styles; }
    QWidget *innerEdit() const { return m_inner; }

    // 0 left, 1 centred, 2 right.
    void setAlignment(int alignment);
    // Arial of this cell height, bold or thin.
    void setEditFont(bool bold, int height);
    void setEditBackground(const QColor &color);
    QColor editBackground() const { return m_background; }
    void setTextColor(const QColor &color);
    QColor textColor() const { return m_textColor; }
    void setBorderColors(const QColor &light, const QColor &dark);
    void setBorderWidth(int width);
    int borderWidth() const { return m_borderWidth; }
    // Most characters the edit takes.
    void setTextLimit(int characters);
    int textLimit() const { return m_textLimit; }

    static constexpr int kDefaultTextLimit = 30000;

signals:
    void focusIn(int id);
    void focusOut(int id);
    void textChanged(int id);
    void limitReached(int id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLook();
    void placeInner();
    void onInnerChanged();
    bool overflows() const;

    int m_id = 0;
    QPointer<QWidget> m_inner;
    EditStyles m_styles;
    QColor m_textColor = QColor(8, 3, 69);
    QColor m_background = QColor(255, 255, 255);
    QColor m_light = QColor(78, 123, 164);
    QColor m_dark = QColor(192, 195, 200);
    int m_borderWidth = 0;
    QFont m_font;
    int m_textLimit = kDefaultTextLimit;
    QString m_lastText;
    int m_lastCursor = 0;
    bool m_reverting = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SkinEdit::EditStyles)
