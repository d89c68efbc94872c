// Combo box bound to a text field: a drop-down list of fixed items (each
// storing its own value) or an editable box whose text is stored.
#pragma once

#include <QComboBox>
#include <QStringList>

class FieldLink;
namespace engine { class Dataset; class Field; }

class DBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget *parent = nullptr);

    void setDataset(engine::Dataset *dataset);
    void setFieldName(const QString &fieldName);
    engine::Field *field() const;
    void setDataReadOnly(bool readOnly);

    // Items shown and the values they store (values default to the items).
    // editable: the user may also type a text of his own, stored as typed.
    void setItems(const QStringList &items, const QStringList &values = QStringList(),
                  bool editable = false);

    // Writes a typed text into the field. Raises the field's error.
    void updateRecord();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();
    void userChose(int index);
    void userTyped(const QString &text);

    FieldLink *m_link;
    QStringList m_values;   // value stored by each item
    bool m_showing = false; // showField() is changing the box
};
