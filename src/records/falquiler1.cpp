/*
 * Shows the photo named by the current row's Foto field in a fixed 600 by 400 label, under a
 * navigator that only moves through the same table. cargarimagen fills the label on construction
 * and again whenever the table scrolls, its data changes or its current record changes, so the
 * picture follows the navigator.
 */
#include "falquiler1.h"

#include "inmueble.h"

#include "shell/arranque.h"
#include "shell/datos.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbnavigator.h"
#include "forms/uiservices.h"

#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

Tdlgfalquiler1::Tdlgfalquiler1(QWidget *parent)
    : TWndDatos(parent)
{
    setWindowTitle(QStringLiteral("Ver imagen"));
    engine::Table *fvivien = dm1->fvivien;
    imagen = new QLabel;
    imagen->setObjectName(QStringLiteral("imagen"));
    imagen->setAlignment(Qt::AlignCenter);
    imagen->setFixedSize(600, 400);
    auto *navegador = new DBNavigator;
    navegador->setObjectName(QStringLiteral("navegador"));
    navegador->setDataset(fvivien);
    navegador->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next | DBNavigator::Last);

    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(10, 10, 10, 4);
    layout->addWidget(imagen, 1, Qt::AlignCenter);
    layout->addWidget(navegador, 0, Qt::AlignCenter);

    connect(fvivien, &engine::Dataset::scrolled, this, &Tdlgfalquiler1::cargarimagen);
    connect(fvivien, &engine::Dataset::dataChanged, this, &Tdlgfalquiler1::cargarimagen);
    connect(fvivien, &engine::Dataset::recordChanged, this, &Tdlgfalquiler1::cargarimagen);
    cargarimagen();
}

Tdlgfalquiler1::~Tdlgfalquiler1() = default;

int Tdlgfalquiler1::cargarimagen()
{
    imagen->clear();
    engine::Table *fvivien = dm1->fvivien;
    // A closed or empty table, or a blank Foto, leaves the label cleared and returns 0.
    if (!fvivien->isActive() || fvivien->isEmpty())
        return 0;
    const QString foto = fvivien->fieldByName(QStringLiteral("Foto")).asString().trimmed();
    if (foto.isEmpty())
        return 0;
    // Foto holds a name relative to carpetafotos. setAutoTransform applies the orientation stored
    // in the image before it is shown.
    QImageReader lector(QDir(carpetafotos).filePath(foto));
    lector.setAutoTransform(true);
    const QImage leida = lector.read();
    if (leida.isNull()) {
        showMessage(QStringLiteral(" Error cargando imagen "));
        return 0;
    }
    // The result of zoomfoto is used as a percentage, and qMax keeps it at 1 or more so the scaled
    // size is never zero. For example, 50 turns a 1200 by 800 photo into 600 by 400.
    const int zoom = qMax(1, zoomfoto(imagen->size(), leida.size()));
    imagen->setPixmap(QPixmap::fromImage(
        leida.scaled(leida.size() * zoom / 100, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return zoom;
}
