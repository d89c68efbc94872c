/*
 * Edits the photo and description of the current property row of the shared table. The user picks
 * a JPEG, which is decoded and saved again under a generated name in the photos folder, shown in a
 * 360 by 240 preview and written into Foto. Clearing empties Foto and the preview without touching
 * the file. The buttons put the row in edit mode, and FormCloseQuery leaves saving or abandoning
 * to cierraficha, moving focus back to a field when closing is refused. The preview is first
 * loaded on the first show, not in the constructor.
 */
#include "falquilerdlg.h"

#include "inmueble.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "common/carpetas.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbedit.h"
#include "forms/uiservices.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Tdlgfalquiler::Tdlgfalquiler(QWidget *parent)
    : TWndDatos(parent)
{
    engine::Table *fvivien = dm1->fvivien;
    setTablaficha(fvivien);
    setWindowTitle(QStringLiteral("Asignar imagen a propiedad"));

    vcodigo = new DBEdit(fvivien, QStringLiteral("Ref"));
    vcodigo->setObjectName(QStringLiteral("vcodigo"));
    // Ref can be seen but neither edited nor focused, since the photo's file name is built from
    // it.
    vcodigo->setDataReadOnly(true);
    vcodigo->setFocusPolicy(Qt::NoFocus);
    vdes = new DBEdit(fvivien, QStringLiteral("Descripcion"));
    vdes->setObjectName(QStringLiteral("vdes"));
    vfoto = new DBEdit(fvivien, QStringLiteral("Foto"));
    vfoto->setObjectName(QStringLiteral("vfoto"));
    auto *babrir = new QPushButton(QStringLiteral("Cargar desde fichero"));
    babrir->setObjectName(QStringLiteral("babrir"));
    auto *bborrar = new QPushButton(QStringLiteral("Borrar imagen"));
    bborrar->setObjectName(QStringLiteral("bborrar"));
    imagen = new QLabel;
    imagen->setObjectName(QStringLiteral("imagen"));
    imagen->setAlignment(Qt::AlignCenter);
    imagen->setFixedSize(360, 240);
    imagen->setFrameShape(QFrame::StyledPanel);
    imagen->setFrameShadow(QFrame::Sunken);

    auto *g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Referencia")), 0, 0);
    g->addWidget(vcodigo, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Descripción")), 1, 0);
    g->addWidget(vdes, 1, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Foto")), 2, 0);
    g->addWidget(vfoto, 2, 1, 1, 2);
    g->setColumnStretch(2, 1);
    auto *botones = new QHBoxLayout;
    botones->addWidget(babrir);
    botones->addWidget(bborrar);
    botones->addStretch();

    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(10, 10, 10, 4);
    layout->addLayout(g);
    layout->addLayout(botones);
    layout->addWidget(imagen, 1, Qt::AlignCenter);

    connect(babrir, &QPushButton::clicked, this, &Tdlgfalquiler::babrirClick);
    connect(bborrar, &QPushButton::clicked, this, &Tdlgfalquiler::bborrarClick);
    resize(480, 420);
}

Tdlgfalquiler::~Tdlgfalquiler() = default;

void Tdlgfalquiler::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    // Only the first show loads the preview and sets focus; later shows keep what is on screen.
    if (m_mostrado)
        return;
    m_mostrado = true;
    vdes->setFocus(Qt::OtherFocusReason);
    const QString foto = dm1->fvivien->fieldByName(QStringLiteral("Foto")).asString().trimmed();
    if (!foto.isEmpty())
        mostrarimagen(QDir(carpetafotos).filePath(foto));
}

bool Tdlgfalquiler::FormCloseQuery()
{
    engine::Table *fvivien = dm1->fvivien;
    const bool nuevo = fvivien->state() == engine::DatasetState::Insert;
    const bool puede = cierraficha(this, fvivien);
    // Focus moves only when the user accepted but closing was refused: to Descripcion for a new
    // row, to Foto for an existing one.
    if (!puede && resultadomodal() == QDialog::Accepted)
        (nuevo ? vdes : vfoto)->setFocus(Qt::OtherFocusReason);
    return puede;
}

void Tdlgfalquiler::babrirClick()
{
    // Only .jpg files are offered, starting in dirdocumentos(). A cancelled dialog gives an empty
    // name and nothing changes.
    const QString elegido = uiServices().openFileName(QStringLiteral("Cargar desde fichero"), dirdocumentos(),
                                                      qtFileFilter(QStringLiteral("Imagenes Jpeg|*.jpg")));
    if (elegido.isEmpty())
        return;
    try {
        engine::Table *fvivien = dm1->fvivien;
        // The file name is built by nombrefoto from Ref and siguientenumero, and placed in the
        // folder that carpetafotosexistente returns.
        const QString nombre = nombrefoto(fvivien->fieldByName(QStringLiteral("Ref")).asFloat(), siguientenumero);
        const QString destino = QDir(carpetafotosexistente()).filePath(nombre);
        QImageReader lector(elegido);
        lector.setAutoTransform(true);
        const QImage leida = lector.read();
        // The picture is decoded and saved again as JPEG at quality 90 rather than copied, so the
        // orientation applied on reading is kept in the saved pixels. A failed read or save leaves
        // the row untouched.
        if (leida.isNull() || !leida.save(destino, "JPG", 90)) {
            showMessage(QStringLiteral(" Error cargando imagen "));
            return;
        }
        mostrarimagen(destino);
        // The row is put in edit mode only when it is not already, so an inserted or edited row
        // keeps its state. A blank Descripcion is then filled with the file name.
        if (!fvivien->isEditing())
            fvivien->edit();
        fvivien->fieldByName(QStringLiteral("Foto")).setAsString(nombre);
        if (fvivien->fieldByName(QStringLiteral("Descripcion")).asString().trimmed().isEmpty())
            fvivien->fieldByName(QStringLiteral("Descripcion")).setAsString(nombre);
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

void Tdlgfalquiler::bborrarClick()
{
    try {
        engine::Table *fvivien = dm1->fvivien;
        if (!fvivien->isEditing())
            fvivien->edit();
        // Only the field and the preview are cleared; the photo file stays in the folder.
        fvivien->fieldByName(QStringLiteral("Foto")).setAsString(QString());
        imagen->clear();
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

void Tdlgfalquiler::mostrarimagen(const QString &fichero)
{
    imagen->clear();
    // A missing file leaves the label empty with no message; only an unreadable file shows the
    // error.
    if (!QFileInfo::exists(fichero))
        return;
    QImageReader lector(fichero);
    lector.setAutoTransform(true);
    const QImage leida = lector.read();
    if (leida.isNull()) {
        showMessage(QStringLiteral(" Error cargando imagen "));
        return;
    }
    // Scaled to 4 pixels less than the label each way, leaving room for the sunken frame. For
    // example, a 1200 by 800 photo is fitted into 356 by 236 and becomes 354 by 236.
    imagen->setPixmap(QPixmap::fromImage(leida.scaled(imagen->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                                      Qt::SmoothTransformation)));
}
