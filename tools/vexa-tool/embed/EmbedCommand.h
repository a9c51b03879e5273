// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// vexa-tool embed: telemetry fixtures of other recorders' forms.
int runEmbedCommand(const QStringList &args);
