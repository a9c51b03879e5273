// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/VexaDevice.h"
#include "export/RecordingExport.h"

#include <QFileInfo>
#include <QTextStream>

// A source folder's catalogue, loaded as the program loads it, and one recording of it named by
// file id or file name: what the commands that work on one recording start from.
class SourceRecording
{
public:
    // False after telling err why, under the command's name.
    bool open(const QString &command, const QString &sourceArg, const QString &idArg, QTextStream &err)
    {
        if (!loadSource(command, sourceArg, err))
            return false;
        index = vexa::findRecording(catalogue, idArg);
        if (index < 0) {
            err << "vexa-tool " << command << ": " << idArg << ": no such recording in " << sourceArg << "\n";
            return false;
        }
        return true;
    }

    // The source and its catalogue alone, for the commands that work on every recording.
    bool loadSource(const QString &command, const QString &sourceArg, QTextStream &err)
    {
        if (!QFileInfo(sourceArg).isDir()) {
            err << "vexa-tool " << command << ": " << sourceArg << ": no such folder\n";
            return false;
        }
        source = vexa::chooseSource(sourceArg);
        vexa::loadCatalogue(source, device, catalogue);
        return true;
    }

private:
    vexa::VexaLibrary m_library; // first in, last out: the device needs it

public:
    // How the source's recordings are read; other recorders' clocks run `clockMinutes` ahead of UTC.
    vexa::SourceAccess access() const { return {source.sourcePath, device.handle(), clockMinutes}; }
    vexa::Recording recording() const { return vexa::Recording(catalogue.record(index), access()); }

    vexa::VexaDevice device;
    vexa::Catalogue catalogue;
    vexa::SourceChoice source;
    int index = -1;
    int clockMinutes = 0;
};
