// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/CatalogueLoader.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vexa {

struct FootageListing
{
    QString family;                  // empty when no family found a recording
    QList<RecordingEntry> recordings; // in start order, negative file ids
    QStringList problems;            // each once
};

// Lists another recorder's footage in a source folder: the folder is read a few levels deep, the
// most specific family that finds recordings names it, and its files are paired into recordings.
// Video files the family does not name are said. Only names are read, except for files whose
// names hold no time.
FootageListing listFootage(const QString &sourcePath, const LoadProgress &progress = {});

// The catalogue's entry of one recording of footage.
RecordingEntry footageEntry(const Footage &footage, int fileId);

} // namespace vexa
