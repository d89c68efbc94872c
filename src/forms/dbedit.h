// One-line edit bound to a field: upper case, password echo, read-only, and
// at most as many characters as the field holds.
#pragma once

#include <QLineEdit>

class FieldLink;
namespace engine { class Dataset; class Field; }

class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);
    DBEdit(engine::Dataset *dataset, const QString &fieldName, QWidget *parent = nullptr);

    void setDataset(engine::Dataset *dataset);
    engine::Dataset *dataset() const;
    void setFieldName(const QString &fieldName);
    QString fieldName() const;
    engine::Field *field() const;

    // Typed letters become capitals.
    void setUpperCase(bool upper) { m_upperCase = upper; }
    bool upperCase() const { return m_upperCase; }
    // Shows "*" for each character.
    void setPassword(bool password);
    // The user cannot change the value (the field still shows).
    void setDataReadOnly(bool readOnly);
    // A limit of its own below the field's size (0: the field's size).
    void setMaxChars(int maxChars);
    // Only the digits 0 to 9 can be typed or pasted (numeric code boxes).
    void setDigitsOnly(bool digitsOnly);
    bool digitsOnly() const;

    // Writes what the user typed into the field (as leaving the edit does).
    // Raises the field's error when the text does not fit it.
    void updateRecord();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showField();
    void userEdited(const QString &text);

    FieldLink *m_link;
    bool m_upperCase = false;   // typed letters become capitals
    int m_maxChars = 0;         // own limit, 0 none
    int m_limit = 32767;        // what the user may type: the field's size or the own limit
    QString m_accepted;         // the text before the user's last keystroke
};
