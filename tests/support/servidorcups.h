// Printing in the tests: a private print server with a PDF queue, and a print
// system with no printer at all. Either holds for the process while the
// object lives; the system's own print server is never used by them.
#pragma once

#include <QList>
#include <QPointF>
#include <QProcess>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// cupsd with its configuration, spool and logs in a temporary folder and one
// queue "PDF" of cups-pdf, the default printer, writing its PDF files into
// salida(). cups-pdf reads its settings from a fixed file of the system:
// cupsd runs in a mount namespace of its own where that file is the
// folder's, so that nothing outside the folder changes. Needs root (the
// backend and the namespace do).
class ServidorCups {
public:
    ServidorCups();
    // Stops cupsd (and with it every filter and backend still running) and
    // points the process back at the system's print server.
    ~ServidorCups();
    ServidorCups(const ServidorCups &) = delete;
    ServidorCups &operator=(const ServidorCups &) = delete;

    // Whether it runs; otherwise why not.
    bool enMarcha() const { return m_enMarcha; }
    QString error() const { return m_error; }

    static QString cola() { return QStringLiteral("PDF"); }
    QString salida() const;
    // The PDF files the queue has written once it has no job left (at most
    // 60 s), or fewer.
    QStringList esperarpdf(int cuantos) const;
    // The server's error log, for a failure message.
    QString registro() const;

private:
    bool arrancar();
    bool ejecutar(const QString &programa, const QStringList &argumentos);

    QTemporaryDir m_carpeta;
    QProcess m_cupsd;
    bool m_enMarcha = false;
    QString m_error;
};

// No print server at all: the process sees no printer, as on a machine
// without any installed.
class SinImpresoras {
public:
    SinImpresoras();
    ~SinImpresoras();
    SinImpresoras(const SinImpresoras &) = delete;
    SinImpresoras &operator=(const SinImpresoras &) = delete;

private:
    QTemporaryDir m_carpeta;
};

// Reading PDF files back with poppler's tools: the size of the first page in
// points (empty when pdfinfo cannot read it), and the resolution of each
// picture in dots per inch, horizontal and vertical (pdfimages -list).
QSizeF tamanopagina(const QString &pdf);
QList<QPointF> resolucionimagenes(const QString &pdf);

// The next print dialog to show: pdf empty cancels it, otherwise it prints
// into that PDF file (the dialog's file output). titulo, when given, gets
// its caption; propuesto the file name it showed before the change (empty
// when the file output was not chosen); boton the text of its accept button.
// A dialog that does not show within 30 s fails the test.
void alimprimir(const QString &pdf, QString *titulo = nullptr, QString *propuesto = nullptr,
                QString *boton = nullptr);

} // namespace testsupport
