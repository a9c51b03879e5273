/*
 * Runs the main frameless window's outer shell. The constructor loads the settings and takes the
 * language from the start options unless they give a negative one. initialise then updates the
 * decoder lists from the registry, places the fixed-size window at the primary screen's top left,
 * fills a plain background, extracts the map files into the temp folder and adds the fixed labels.
 * Exiting through onExit asks first, saves the settings and cleans the temp folder. A close by any
 * other route cleans the temp folder without saving.
 */
#include "app/window/CBrelvinDlg.h"

#include "app/Registry.h"
#include "app/TempFiles.h"
#include "app/TextTable.h"
#include "app/window/PlainMessage.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWindow>

using namespace vexa;

namespace {

QPixmap placeholderBackground()
{
    // The placeholder is a plain dark fill of the window's fixed size.
    QPixmap pm(CBrelvinDlg::kWidth, CBrelvinDlg::kHeight);
    pm.fill(QColor(0x2C, 0x2C, 0x2C));
    return pm;
}

} // namespace

CBrelvinDlg::CBrelvinDlg(const StartOptions &options, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), m_paths(options.paths),
      m_startSource(options.source)
{
    m_settings = ProgramSettings::load(m_paths.settingsFile);
    // A negative language in the options means none was given, so the saved setting is used.
    m_language = options.language >= 0 ? options.language : m_settings.language;
    initialise();
}

CBrelvinDlg::~CBrelvinDlg() = default;

void CBrelvinDlg::initialise()
{
    Registry registry(m_paths.registryFile);
    // The decoder lists are updated from the registry before any part of the window is built.
    updateDecoderWhitelists(registry);

    setWindowTitle(u"Vexa PC Player"_qs);

    // Without a primary screen, the screen size members keep their earlier values.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        m_screenWidth = screen->geometry().width();
        m_screenHeight = screen->geometry().height();
    }

    m_layout = 2;
    // The window opens at the primary screen's top left, or at 0,0 when there is no screen.
    const QPoint origin = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().topLeft()
                                                           : QPoint(0, 0);
    setGeometry(QRect(origin, QSize(kWidth, kHeight)));
    setFixedSize(kWidth, kHeight);
    m_background = placeholderBackground();

    // The map files use m_language, so this needs the language chosen in the constructor first.
    extractMapFiles(m_paths.tempFolder, m_language);
    buildStaticTexts();
}

void CBrelvinDlg::buildStaticTexts()
{
    struct Label
    {
        QRect rect;
        Txt text;
        const char *colour;
        const char *background;
        Qt::Alignment align;
        bool bold;
    };
    // Each entry gives the label's rectangle, its text, its text colour, its background colour,
    // its alignment and whether it is bold.
    const Label labels[] = {
        {{12, 548, 30, 18}, Txt::GValue, "#E7E0C6", "#817B61", Qt::AlignCenter, false},
        {{12, 566, 30, 18}, Txt::Speed, "#E7E0C6", "#817B61", Qt::AlignCenter, false},
        {{818, 548, 99, 18}, Txt::AverageMax, "#9198A2", "#2C2C2C", Qt::AlignRight | Qt::AlignVCenter, false},
        {{818, 564, 99, 18}, Txt::Distance, "#9198A2", "#2C2C2C", Qt::AlignRight | Qt::AlignVCenter, false},
        {{824, 374, 30, 30}, Txt::Memo, "#12B1D1", "#262626", Qt::AlignLeft | Qt::AlignVCenter, true},
    };
    for (const Label &l : labels) {
        auto *label = new QLabel(text(l.text, m_language), this);
        label->setGeometry(l.rect);
        label->setAlignment(l.align);
        // Every label uses the same 15-pixel Arial; only boldness differs from entry to entry.
        QFont f(u"Arial"_qs);
        f.setPixelSize(15);
        f.setBold(l.bold);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color:%1;background:%2;").arg(QLatin1String(l.colour),
                                                                            QLatin1String(l.background)));
    }
}

void CBrelvinDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
}

void CBrelvinDlg::mousePressEvent(QMouseEvent *event)
{
    // No title bar: a press on free space moves the window as a caption would.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QDialog::mousePressEvent(event);
}

void CBrelvinDlg::keyPressEvent(QKeyEvent *event)
{
    // Escape and Enter never end the main window's dialog loop.
    event->accept();
}

void CBrelvinDlg::closeEvent(QCloseEvent *event)
{
    // Closing by other means (window manager, task bar) cleans up but keeps the old settings.
    if (!m_exitConfirmed)
        shutDown();
    event->accept();
}

void CBrelvinDlg::onExit()
{
    // Exit is ignored while the window is busy.
    if (m_busy)
        return;
    const auto answer = plainMessage(this, text(Txt::ExitToWindows, m_language), QMessageBox::Question,
                                     QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The settings are saved only on a confirmed exit.
    m_settings.save(m_paths.settingsFile);
    // The flag is set before accept(), so a later closeEvent does not clean up a second time.
    m_exitConfirmed = true;
    shutDown();
    accept();
}

void CBrelvinDlg::shutDown()
{
    // Clears the map, report and capture files that the program put in the temp folder.
    deleteMapFiles(m_paths.tempFolder);
    deleteReportFiles(m_paths.tempFolder);
    deleteCaptureFiles(m_paths.tempFolder);
}
