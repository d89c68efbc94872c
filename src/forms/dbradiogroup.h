// A framed group of radio buttons bound to a field: each button stores its
// own value (a letter, usually) and the button whose value the field holds
// is the checked one.
#pragma once

#include <QGroupBox>
#include <QStringList>

class FieldLink;
class QButtonGroup;
class QGridLayout;
namespace engine { class Dataset; class Field; }

class DBRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit DBRadioGroup(const QString &title = QString(), QWidget *parent = nullptr);

    void setDataset(engine::Dataset *dataset);
    void setFieldName(const QString &fieldName);
    engine::Field *field() const;
    void setDataReadOnly(bool readOnly);

    // The buttons' captions and the values they store (same length; values
    // default to the captions), laid out in columns.
    void setItems(const QStringList &captions, const QStringList &values = QStringList(),
                  int columns = 1);
    // Index of the checked button, -1 when the field holds none of the values.
    int itemIndex() const;

private:
    void showField();
    void userClicked(int index);

    FieldLink *m_link;
    QButtonGroup *m_buttons;
    QGridLayout *m_layout;
    QStringList m_values;   // value stored by each button
};
