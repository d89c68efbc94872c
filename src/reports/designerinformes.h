// The run-time report designer as the letting program runs it: over the
// company's datasets and queries, with the report folder as its default
// folder, and the report files' previews.
#pragma once

#include "printing/designer.h"

#include <QString>

// The file name under which the designer last saved a report (full path;
// empty when it saved nothing).
extern QString ficheroguardado;

// Runs the designer modally on a new report (proposed: the name Save
// proposes) or on a report file of the report folder (a bare name); the
// result tells whether and under which name it saved, which ficheroguardado
// also holds.
DesignerResult disenarnuevo(const QString &propuesto = QString());
DesignerResult disenarinforme(const QString &fichero);

// A designer over the company's data, set up as the two calls above set it
// up (tests and the screenshots open it without running it modally). The
// designer and its data live as long as the returned object.
class DisenadorInformes {
public:
    DisenadorInformes();
    ~DisenadorInformes();
    ReportDesigner &disenador() { return *m_disenador; }

private:
    struct Datos;
    std::unique_ptr<Datos> m_datos;
    std::unique_ptr<ReportDesigner> m_disenador;
};

// Previews a report file of the report folder (a bare name) in a non-modal,
// maximised window on its own paper; a missing or faulty file, or a refused
// query, is told (and nullptr returned).
PreviewWindow *vistapreviainforme(const QString &fichero);

// Who still names a report file: the company's templates, the company
// parameters and the reports menu, one line each ("la plantilla 3 (FACTURA
// SERIE A)"); empty when nobody does.
QStringList usosinforme(const QString &fichero);
