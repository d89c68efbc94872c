// Drop-down list bound to a key field, offering the rows of another dataset:
// it shows the list field of those rows and stores the key field of the one
// chosen (a payment form's name shown, its code stored).
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QVariantList>

class FieldLink;
#include "engine/dataset.h"

class DBLookupCombo : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupCombo(QWidget *parent = nullptr);

    // The field written (dataset + field name).
    void setDataset(engine::Dataset *dataset);
    void setFieldName(const QString &fieldName);
    engine::Field *field() const;
    void setDataReadOnly(bool readOnly);

    // The rows offered: keyField's value is stored, listField's text shown.
    // The list is read again whenever listDataset's records change.
    void setListSource(engine::Dataset *listDataset, const QString &keyField,
                       const QString &listField);
    // Key of the item shown, or an invalid value.
    QVariant currentKey() const;

private:
    void fillList();
    void showField();
    void userChose(int index);

    FieldLink *m_link;
    QPointer<engine::Dataset> m_list;   // dataset offered
    QString m_keyField;                  // its field stored
    QString m_listField;                 // its field shown
    QVariantList m_keys;                 // key of each item
    QMetaObject::Connection m_listConnection;
    bool m_showing = false;              // the box is being filled or set
};
