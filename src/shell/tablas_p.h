// Builder used by the table declarations: one call per field, the display
// settings applied to the field declared last.
#pragma once

#include "engine/schema.h"

namespace tablas {

// Wraps one engine::TableSchema in s. Every field method appends a FieldDef through add and
// returns *this, so a whole table is one chain. The display methods change the field returned by
// last(), so each must come right after the field it applies to, as in n("Total").importe().
class Esquema {
public:
    // The file name goes straight to the schema. Fields and indexes are then added in call order.
    explicit Esquema(const QString &fileName) : s(fileName) {}

    Esquema &t(const QString &name, int size) { return add(engine::FieldDef::text(name, size)); }
    Esquema &n(const QString &name) { return add(engine::FieldDef::number(name)); }
    Esquema &si(const QString &name) { return add(engine::FieldDef::smallInt(name)); }
    Esquema &i(const QString &name) { return add(engine::FieldDef::integer(name)); }
    Esquema &ai(const QString &name) { return add(engine::FieldDef::autoInc(name)); }
    Esquema &l(const QString &name) { return add(engine::FieldDef::logical(name)); }
    Esquema &d(const QString &name) { return add(engine::FieldDef::date(name)); }
    Esquema &dt(const QString &name) { return add(engine::FieldDef::dateTime(name)); }
    Esquema &memo(const QString &name) { return add(engine::FieldDef::memo(name)); }
    Esquema &fmemo(const QString &name) { return add(engine::FieldDef::fmtMemo(name)); }
    Esquema &blob(const QString &name) { return add(engine::FieldDef::blob(name)); }
    // A calculated amount.
    Esquema &calc(const QString &name) { return add(engine::FieldDef::calculated(name, engine::FieldType::Number)); }
    // The text counterpart of calc: calc gives a Number with no width, while calct gives a Text of
    // size characters.
    Esquema &calct(const QString &name, int size)
    { return add(engine::FieldDef::calculated(name, engine::FieldType::Text, size)); }
    // lookup: dataset.result where dataset.lookupKeys = keys
    Esquema &lk(const QString &name, int size, const QString &dataset, const QString &lookupKeys,
                const QString &keys, const QString &result,
                engine::FieldType type = engine::FieldType::Text)
    { return add(engine::FieldDef::lookup(name, type, size, dataset, lookupKeys, keys, result)); }

    // Display settings of the last field.
    Esquema &fmt(const QString &display, const QString &edit) { last().formats(display, edit); return *this; }
    // Sets only the display format and leaves the edit format as it is, whereas fmt sets both.
    Esquema &disp(const QString &display) { last().display(display); return *this; }
    // Two decimals, with digit grouping when shown and without it while editing.
    Esquema &importe() { return fmt(QStringLiteral("#,0.00"), QStringLiteral("0.00")); }
    Esquema &entero() { return fmt(QStringLiteral("#,0"), QStringLiteral("0")); }
    // Whole numbers with no grouping in either format.
    Esquema &cero() { return fmt(QStringLiteral("0"), QStringLiteral("0")); }
    Esquema &tasa() { return fmt(QStringLiteral("0.00"), QStringLiteral("0.00")); }
    Esquema &label(const QString &text) { last().label(text); return *this; }
    Esquema &oculto() { last().hidden(); return *this; }
    // Like the other display settings, this applies to the field added just before it.
    Esquema &def(const QVariant &value) { last().defaultsTo(value); return *this; }

    // The key and the indexes belong to the schema, not to the last field. They may come anywhere
    // in the chain after the fields they name.
    Esquema &clave(const QStringList &fields) { s.primaryKey(fields); return *this; }
    // Passes false for both flags; alfa differs only in passing true as the last one.
    Esquema &indice(const QString &name, const QStringList &fields)
    { s.index(name, fields, false, false); return *this; }
    // A column worked out from the fields, for the indexes of queries (see
    // engine::DerivedColumn).
    Esquema &derivada(const QString &name, const QString &expression)
    { s.derivedColumn(name, expression); return *this; }
    // A name order: text compared without case and accents, Spanish order.
    Esquema &alfa(const QString &name, const QStringList &fields)
    { s.index(name, fields, false, true); return *this; }

    // Public so the table functions can copy the finished schema out with list << e.s or return
    // e.s.
    engine::TableSchema s;

private:
    Esquema &add(const engine::FieldDef &f) { s.add(f); return *this; }
    // A reference into the schema's own field list, so changes made through it reach s.
    engine::FieldDef &last() { return s.fields().last(); }
};

} // namespace tablas
