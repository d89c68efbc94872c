// The documents and incidents pages of the tenant record, placed in the
// dialog's page containers, and the clean-up of a new tenant that is
// cancelled after the pages stored rows for it.
#pragma once

#include <QObject>

class QWidget;
class TPaginaDocumentos;
class TPaginaIncidencias;

class TDetallesInquilino : public QObject {
    Q_OBJECT
public:
    // Fills the two containers; the dialog opens on the tenant the data
    // module's cli stands on (inserting a new one or editing one).
    TDetallesInquilino(QWidget *paginadocumentos, QWidget *paginaincidencias, QObject *parent);
    ~TDetallesInquilino() override;

    TPaginaDocumentos *documentos() const { return m_documentos; }
    TPaginaIncidencias *incidencias() const { return m_incidencias; }

    // The documents page stored the new tenant (advancing the tenant
    // counter as a save does) before its first document.
    bool guardadoporpagina() const { return m_guardado; }

    // The dialog of a new tenant was cancelled: the tenant row the documents
    // page stored goes, with its documents (rows and copies) and incidents;
    // a tenant never stored loses the incidents added for it. Nothing
    // happens for a tenant that existed before the dialog opened.
    void descartar();

private:
    bool guardarinquilino();

    TPaginaDocumentos *m_documentos;
    TPaginaIncidencias *m_incidencias;
    bool m_nuevo;             // the dialog opened on a new tenant
    bool m_guardado = false;  // the documents page stored it
    double m_codigo = 0;      // number it was stored with
};
