// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QWebEnginePage;
class QWebEngineProfile;

// The report page printed to PDF by the web engine, without a preview: for saving the report
// as a file.
class ReportPdf : public QObject
{
    Q_OBJECT
public:
    explicit ReportPdf(QObject *parent = nullptr);
    ~ReportPdf() override;

    // Loads the page; printed() follows (empty bytes when the page did not load or print).
    void print(const QString &pagePath);

signals:
    void printed(const QByteArray &pdf);

private:
    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    int m_generation = 0;
};
