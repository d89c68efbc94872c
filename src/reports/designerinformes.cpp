// The report designer over the company's data.
#include "designerinformes.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/impresion.h"

#include "engine/database.h"
#include "engine/engineerror.h"
#include "engine/session.h"
#include "forms/uiservices.h"
#include "printing/previewwindow.h"
#include "printing/reportfile.h"

#include <QFileInfo>

// The designer's saved signal writes this for every DisenadorInformes built below, with the full
// path it saved under; nothing in this file clears it.
QString ficheroguardado;

// The catalogue and the runner the designer previews with; the runner works over the report
// folder.
struct DisenadorInformes::Datos {
    CatalogoInformes catalogo;
    ReportFileRunner runner{carpetareport()};
};

DisenadorInformes::DisenadorInformes() : m_datos(std::make_unique<Datos>())
{
    // The runner is connected to the company's catalogue and given its print settings before the
    // designer is built over it.
    m_datos->catalogo.conectar(m_datos->runner);
    // A preview from the designer goes to the listing printer; the report
    // keeps its own paper.
    m_datos->runner.afterLoad = [](Report &, PrintSettings &settings) {
        settings = ajustesimpresora(DestinoImpresion::Listados);
    };
    // The designer keeps a pointer to the runner inside m_datos, so m_datos must be made first and
    // outlive the designer.
    m_disenador = std::make_unique<ReportDesigner>(&m_datos->runner);
    m_disenador->setOpenFolder(carpetareport());
    m_disenador->setSaveFolder(carpetareport());
    m_disenador->setHelpFile(designerHelpFile());
    QObject::connect(m_disenador.get(), &ReportDesigner::saved,
                     [](const QString &fichero) { ficheroguardado = fichero; });
}

DisenadorInformes::~DisenadorInformes()
{
    // The designer goes first: its preview runner is part of the data.
    m_disenador.reset();
}

// A designer for one modal run; it and its data are destroyed when this returns.
DesignerResult disenarnuevo(const QString &propuesto)
{
    DisenadorInformes d;
    d.disenador().newReport(propuesto);
    return d.disenador().exec();
}

DesignerResult disenarinforme(const QString &fichero)
{
    // A name that esnombreinforme refuses is never looked up. That case and a name not found in
    // the folder both give an empty path and the same message.
    const QString ruta = esnombreinforme(fichero) ? findReportFile(carpetareport(), fichero) : QString();
    if (ruta.isEmpty()) {
        showMessage(QStringLiteral("No existe el informe \"%1\"").arg(fichero));
        return {};
    }
    DisenadorInformes d;
    // A file the designer cannot open returns a default result without the modal run.
    if (!d.disenador().openFile(ruta))
        return {};
    return d.disenador().exec();
}

PreviewWindow *vistapreviainforme(const QString &fichero)
{
    try {
        // Thrown into the catch below, so a bad name is told exactly like a faulty file.
        if (!esnombreinforme(fichero))
            throw ReportError(QStringLiteral("No existe el informe \"%1\"").arg(fichero));
        // Set up as the designer's own runner is, but local to this call.
        CatalogoInformes catalogo;
        ReportFileRunner runner(carpetareport());
        catalogo.conectar(runner);
        runner.afterLoad = [](Report &, PrintSettings &settings) {
            settings = ajustesimpresora(DestinoImpresion::Listados);
        };
        // Blanks around the name are dropped before loading. Only ReportError is caught; any other
        // exception reaches the caller.
        runner.load(fichero.trimmed());
        return runner.preview();
    } catch (const ReportError &e) {
        showMessage(e.message());
        return nullptr;
    }
}

QStringList usosinforme(const QString &fichero)
{
    QStringList usos;
    // Matched with and without the .qr2 extension, in any case. For "Factura.QR2" the two names
    // are "Factura.QR2" and "Factura".
    QString sinextension = fichero;
    if (sinextension.endsWith(QStringLiteral(".qr2"), Qt::CaseInsensitive))
        sinextension.chop(4);
    const QVariantList nombres{fichero, sinextension};
    // Every query binds both names, as ?1 and ?2.
    auto consulta = [&](engine::Database &db, const QString &sql) {
        return db.scalar(sql, nombres).toString();
    };
    try {
        // Failing to reach the company database skips the templates and the parameters, but the
        // shared menu below is still asked.
        engine::Database &empresa = *engine::Session::instance().database(aliasempresa);
        // One line lists every matching template, for example "la plantilla 3 (FACTURA SERIE A),
        // la plantilla 7 ()". The code is cast to an integer and a missing name shows empty.
        const QString plantillas = consulta(
            empresa, QStringLiteral("SELECT group_concat('la plantilla ' || CAST(Codigo AS INTEGER) || ' ('"
                                    " || IFNULL(Nombre, '') || ')', ', ') FROM plantillas"
                                    " WHERE UPPER(Fichero) IN (UPPER(?1), UPPER(?2))"));
        if (!plantillas.isEmpty())
            usos << plantillas;
        // Each parameter column that holds the file adds its name to a single line. A file set as
        // both PfacturaA and Palbaran gives "los parámetros de la empresa (PfacturaA, Palbaran)".
        const char *const campos[] = {"PfacturaA", "PfacturaB", "PfacturaC", "PfacturaD", "Palbaran",
                                      "Precibo", "Ppresup", "Ptaller", "Ppedido", "Palmacen"};
        QStringList enparametros;
        for (const char *campo : campos)
            if (empresa.scalar(QStringLiteral("SELECT COUNT(*) FROM PARAMS WHERE UPPER(%1) IN (UPPER(?1), UPPER(?2))")
                                   .arg(QLatin1String(campo)),
                               nombres)
                    .toInt() > 0)
                enparametros << QLatin1String(campo);
        if (!enparametros.isEmpty())
            usos << QStringLiteral("los parámetros de la empresa (%1)").arg(enparametros.join(QStringLiteral(", ")));
    } catch (const engine::EngineError &) {
        // Without a company open there are no templates or parameters to ask.
    }
    try {
        // A menu entry counts when the file is either its Plantilla or its Plantilla1.
        engine::Database &compartida = *engine::Session::instance().database(aliascompartida);
        const QString menu = consulta(
            compartida, QStringLiteral("SELECT group_concat('\"' || TITULO || '\"', ', ') FROM infor1"
                                       " WHERE UPPER(Plantilla) IN (UPPER(?1), UPPER(?2))"
                                       " OR UPPER(Plantilla1) IN (UPPER(?1), UPPER(?2))"));
        if (!menu.isEmpty())
            usos << QStringLiteral("el menú de informes (%1)").arg(menu);
    } catch (const engine::EngineError &) {
    }
    return usos;
}
