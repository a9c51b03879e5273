// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/PlayerApp.h"

#include "core/AppPaths.h"
#include "core/ProgramSettings.h"
#include "core/SingleInstance.h"
#include "core/TextTable.h"
#include "app/window/MainWindow.h"
#include "app/window/PlainMessage.h"
#include "skin/SkinArt.h"
#include "streamsource/StreamDataSource.h"

#include <QCommandLineParser>
#include <QIcon>
#include <QLibraryInfo>
#include <cstdio>
#include <iterator>

PlayerApp::PlayerApp(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(u"vexa-player"_qs);
    setApplicationDisplayName(u"Vexa PC Player"_qs);
    setApplicationVersion(u"1.1"_qs);
    setWindowIcon(QIcon(u":/icon/128"_qs));
    // Ties the windows to the installed desktop entry (Wayland's app id, the task bar's icon).
    setDesktopFileName(QStringLiteral(VEXA_APP_ID));
    // The stream source lives inside the program; a failure shows in the start-up check.
    vexa::registerStreamSource();
}

int PlayerApp::start()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Viewer for the recordings of a Vexa dashboard camera card."_qs);
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption langOption(u"lang"_qs, u"Interface language: ko, en, ja or zh."_qs, u"code"_qs);
    parser.addOption(langOption);
    parser.addPositionalArgument(u"source"_qs, u"Card, card image folder or recordings folder to open."_qs,
                                 u"[SOURCE]"_qs);
    parser.process(*this);

    vexa::AppPaths paths = vexa::AppPaths::forThisProgram();
    paths.tempFolder = vexa::ensurePrivateFolder(paths.tempFolder);
    vexa::SkinArt::setOverrideFolder(paths.skinFolder());

    vexa::SingleInstance instance(paths.tempFolder);
    if (!instance.acquire()) {
        vexa::plainMessage(nullptr, u"이미 실행중입니다"_qs, QMessageBox::NoIcon);
        return 1;
    }

    MainWindow::StartOptions options;
    options.paths = paths;
    if (parser.isSet(langOption)) {
        options.language = vexa::languageFromCode(parser.value(langOption));
        if (options.language < 0) {
            qWarning("vexa-player: unknown language '%s' (use ko, en, ja or zh)",
                     qPrintable(parser.value(langOption)));
            return 2;
        }
    }
    if (!parser.positionalArguments().isEmpty())
        options.source = parser.positionalArguments().constFirst();

    MainWindow dlg(options);
    // For checks of an installation: say what the first load listed, then end.
    if (qEnvironmentVariableIsSet("VEXA_EXIT_AFTER_LOAD")) {
        QObject::connect(&dlg, &MainWindow::catalogueLoaded, &dlg, [&dlg](int count) {
            std::printf("vexa-player: listed %d recordings\n", count);
            std::fflush(stdout);
            dlg.done(0);
        });
    }
    // The window settles the language (the command line, else its settings file).
    installQtTranslations(dlg.languageIndex());
    dlg.exec();
    return 0;
}

bool PlayerApp::installQtTranslations(int lang)
{
    static const char *const kLocales[] = {"ko", "en", "ja", "zh_CN"};
    removeTranslator(&m_qtTranslator);
    if (lang < 0 || lang >= int(std::size(kLocales)))
        return false;
    // "qt_<locale>" names the catalogues of every Qt module the system has translated.
    if (!m_qtTranslator.load(u"qt_"_qs + QLatin1String(kLocales[lang]),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return installTranslator(&m_qtTranslator);
}
