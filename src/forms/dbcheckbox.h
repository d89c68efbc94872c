// Check box bound to a field: a text field stores "S" when ticked and "N"
// when not (other values can be chosen); a logical field stores true/false.
#pragma once

#include <QCheckBox>

class FieldLink;
namespace engine { class Dataset; class Field; }

class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(const QString &text = QString(), QWidget *parent = nullptr);
    DBCheckBox(const QString &text, engine::Dataset *dataset, const QString &fieldName,
               QWidget *parent = nullptr);

    void setDataset(engine::Dataset *dataset);
    void setFieldName(const QString &fieldName);
    engine::Field *field() const;
    void setDataReadOnly(bool readOnly);
    // Texts stored for the two states ("S" and "N" unless changed).
    void setValues(const QString &checked, const QString &unchecked);

private:
    void showField();
    void userClicked(bool checked);

    FieldLink *m_link;
    QString m_checked = QStringLiteral("S");
    QString m_unchecked = QStringLiteral("N");
};
