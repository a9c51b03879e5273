// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/ClipGraph.h"
#include "skin/SkinWindow.h"

#include <QDialog>
#include <QPointer>

class SkinButton;
class SkinLabel;

// The small skinned window that asks how a clip is made: layout, overlay, speed, quality, a
// GPX track beside it and faces found for blurring. Each value is a caption that steps on to the next choice when clicked
// (or with the arrow keys once focused); Enter exports, Esc cancels.
class ClipDialog : public vexa::SkinWindow<QDialog>
{
    Q_OBJECT
public:
    static constexpr int kWidth = 364;
    static constexpr int kHeight = 320;
    static constexpr int kExportId = 1;
    static constexpr int kCancelId = 2;

    // For an evidence package the title says so and the track is always written.
    ClipDialog(QWidget *owner, int lang, const vexa::ClipOptions &options, bool gpx, bool evidence = false);

    vexa::ClipOptions options() const { return m_options; }
    bool gpxBeside() const { return m_gpx; }
    // Boxes from the face finder added to the kept ones before the clip is made.
    bool findFaces() const { return m_faces; }
    // Steps one of the six values on, as a click does (0 layout ... 4 GPX, 5 faces).
    void stepChoice(int row);
    QString choiceText(int row) const;

    int exec() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool freeSpaceDrags() const override { return true; }

private:
    void showChoices();

    QPointer<QWidget> m_owner;
    int m_lang;
    vexa::ClipOptions m_options;
    bool m_gpx = false;
    bool m_evidence = false;
    bool m_faces = false;
    SkinLabel *m_values[6] = {};
};
