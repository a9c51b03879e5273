// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/window/ReportPdf.h"

#include "capture/window/ReportPrinting.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

// The profile keeps no storage and caches nothing, and JavaScript and error pages are off, as in
// the print window.
ReportPdf::ReportPdf(QObject *parent) : QObject(parent)
{
    // Like the print window: a profile that caches nothing, since every report names the same
    // picture files.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_page = new QWebEnginePage(m_profile, this);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    m_page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        const int generation = m_generation;
        // A failed load emits empty bytes at once, and no PDF is made.
        if (!ok) {
            emit printed(QByteArray());
            return;
        }
        // The generation taken before printing lets a PDF from a page that a newer print() has
        // replaced be dropped. The guarded pointer covers a callback that arrives after this
        // object is destroyed.
        m_page->printToPdf(
            [self = QPointer<ReportPdf>(this), generation](const QByteArray &pdf) {
                if (self && generation == self->m_generation)
                    emit self->printed(pdf);
            },
            vexa::report::pdfPageLayout());
    });
}

// The page uses the profile, so it has to be deleted while the profile still exists. The profile
// goes afterwards, as a child of this object.
ReportPdf::~ReportPdf()
{
    // The page goes before its profile.
    delete m_page;
}

// The generation is raised and any current load stopped before the new page loads, so only this
// page's PDF can reach printed().
void ReportPdf::print(const QString &pagePath)
{
    ++m_generation;
    m_page->triggerAction(QWebEnginePage::Stop);
    m_page->load(QUrl::fromLocalFile(pagePath));
}
