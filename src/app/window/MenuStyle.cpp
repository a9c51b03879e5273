// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/MenuStyle.h"

#include "skin/SkinStyle.h"

#include <QMenu>

using namespace vexa;

// The stylesheet fills in panel as background, text as item colour, the light panel colour for
// border, selection and separator, and the accent for selected text. Disabled items are a fixed
// grey, and the font is font 1 in the given language.
void styleMenu(QMenu &menu, int language)
{
    const QColor panel(skin::kPanel), text(skin::kText), hot(skin::kAccent), edge(skin::kPanelLight);
    menu.setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 3px; }"
                                      "QMenu::item { padding: 4px 18px 4px 12px; }"
                                      "QMenu::item:selected { background: %3; color: %4; }"
                                      "QMenu::item:disabled { color: #5c5c5c; }"
                                      "QMenu::separator { height: 1px; background: %3; margin: 3px 6px; }")
                           .arg(panel.name(), text.name(), edge.name(), hot.name()));
    menu.setFont(mainWindowFont(1, language));
}
