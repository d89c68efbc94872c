/*
 * Sets up the templates table for the invoice template choice, and undoes that setup. The type "F"
 * range and the itipo index stay in place until liberaplantillas.
 */
#include "eleccionplantilla.h"

#include "engine/field.h"
#include "engine/table.h"

#include <QVariantList>

void situaplantillafactura(engine::Table &plantillas, const engine::Dataset &params)
{
    const QString tipo = QStringLiteral("F");
    plantillas.setIndexName(QStringLiteral("itipo"));
    plantillas.setRange(QVariantList{tipo}, QVariantList{tipo});
    const QString fichero = params.fieldByName(QStringLiteral("PfacturaA")).asString();
    // The key is type plus file name. When PfacturaA names no stored template, the cursor falls
    // back to the first template in the range.
    if (!plantillas.findKey(QVariantList{tipo, fichero}))
        plantillas.first();
}

void liberaplantillas(engine::Table &plantillas)
{
    plantillas.cancelRange();
    plantillas.setIndexName(QString());
}
