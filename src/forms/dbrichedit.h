// Rich-text editor bound to a memo field that stores RTF, with its
// formatting toolbar: font name, size and colours (text, background,
// paragraph), bold, italic, underline, hyperlink, superscript, subscript,
// the four alignments, open, save and print, clipboard, find and replace,
// tables (create, rows, columns, merge and split cells), bullets, numbering
// and list levels.
#pragma once

#include <QWidget>

class FieldLink;
class QAction;
class QComboBox;
class QFontComboBox;
class QTextCharFormat;
class QTextEdit;
class QToolBar;
namespace engine { class Dataset; class Field; }

class DBRichEdit : public QWidget {
    Q_OBJECT
public:
    explicit DBRichEdit(QWidget *parent = nullptr);
    DBRichEdit(engine::Dataset *dataset, const QString &fieldName, QWidget *parent = nullptr);
    ~DBRichEdit() override;

    void setDataset(engine::Dataset *dataset);
    void setFieldName(const QString &fieldName);
    engine::Field *field() const;
    void setDataReadOnly(bool readOnly);

    QTextEdit *editor() const { return m_editor; }
    // The formatting row of the toolbar (the second row holds files,
    // clipboard, search, tables and lists).
    QToolBar *toolbar() const { return m_toolbar; }
    // The toolbar action of that object name ("negrita", "tabla", ...).
    QAction *action(const QString &name) const;

    // Writes the document into the field as RTF. Raises the field's error.
    void updateRecord();

    // What the colour buttons apply once a colour is chosen.
    void setTextColor(const QColor &color);
    void setTextBackground(const QColor &color);
    void setParagraphColor(const QColor &color);
    // Makes the selection (or the word under the cursor) a link to href;
    // an empty href removes the link.
    void setLink(const QString &href);
    void insertTable(int rows, int columns);
    // Loads an RTF or plain-text file into the editor / saves it as RTF.
    // False when the file cannot be read or written.
    bool loadFile(const QString &fileName);
    bool saveFile(const QString &fileName) const;
    // Finds text after the cursor (wrapping once); false when absent.
    bool find(const QString &text);
    // Replaces every occurrence; returns how many.
    int replaceAll(const QString &text, const QString &with);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createToolbar();
    QAction *addAction(const QString &name, const QString &text, const QString &hint,
                       const QString &themeIcon, void (DBRichEdit::*slot)(), bool checkable = false);
    void showField();
    void userChanged();
    void mergeFormat(const QTextCharFormat &format);
    void formatChanged();
    void updateActions();

    // Toolbar handlers.
    void boldClick();
    void italicClick();
    void underlineClick();
    void superscriptClick();
    void subscriptClick();
    void linkClick();
    void alignLeftClick();
    void alignRightClick();
    void justifyClick();
    void centreClick();
    void textColorClick();
    void backgroundClick();
    void paragraphColorClick();
    void openClick();
    void saveClick();
    void printClick();
    void findClick();
    void replaceClick();
    void tableClick();
    void insertRowClick();
    void insertColumnClick();
    void removeRowClick();
    void removeColumnClick();
    void mergeCellsClick();
    void splitCellClick();
    void bulletsClick();
    void numberingClick();
    void indentClick();
    void outdentClick();
    void setList(int style);
    void changeLevel(int delta);

    FieldLink *m_link;
    QToolBar *m_toolbar;
    QToolBar *m_toolbar2;
    QToolBar *m_current = nullptr;  // row createToolbar() is filling
    QTextEdit *m_editor;
    QFontComboBox *m_fontName;
    QComboBox *m_fontSize;
    QString m_lastFind;            // text of the last search
    bool m_showing = false;        // showField() is loading the document
};
