// The run-time report designer: a window in which the office makes and
// changes report files (.qr2) of the report folder, over the datasets the
// caller hands in, with a live preview and a help page.
#pragma once

#include "printing/designerdocument.h"

#include <QMainWindow>

#include <functional>

class DesignerCanvas;
class DesignerDataSets;
class DesignerProperties;
class PreviewWindow;
class QAction;
class QComboBox;
class QEventLoop;
class QLabel;
class QScrollArea;
class ReportFileRunner;

// What a designer run left behind: whether a file was saved, and the last
// file saved (full path).
struct DesignerResult {
    bool saved = false;
    QString fileName;
};

class ReportDesigner : public QMainWindow {
    Q_OBJECT
public:
    // data: the program's datasets and the runner of the report's queries
    // (the designer previews with it); it must outlive the designer.
    explicit ReportDesigner(ReportFileRunner *data, QWidget *parent = nullptr);
    ~ReportDesigner() override;

    // Default folders of the open and save dialogs.
    void setOpenFolder(const QString &folder) { m_openFolder = folder; }
    void setSaveFolder(const QString &folder) { m_saveFolder = folder; }
    // Where F1's help page is written (when missing) and opened from.
    void setHelpFile(const QString &fileName) { m_helpFile = fileName; }

    // --- the designer's actions ---------------------------------------
    // A new report; proposedName is the name Save proposes.
    void newReport(const QString &proposedName = QString());
    // Opens a report file (a query that would change data is only refused
    // when the report runs). False, after telling why, when it cannot be read.
    bool openFile(const QString &fileName);
    // Saves under the current name (Save As without one); false when the
    // user cancelled or the file could not be written (told).
    bool save();
    // Saves under fileName, or under a name asked for when empty.
    bool saveAs(const QString &fileName = QString());
    // Shows the report as it stands in a preview window (not modal,
    // maximised); nullptr, after telling why, when it cannot run.
    PreviewWindow *preview();
    void showHelp();
    // Asks to save unsaved changes; false when the user cancels.
    bool maySave();

    // Runs the designer modally until it is closed; returns what it saved.
    DesignerResult exec();
    DesignerResult result() const { return m_result; }

    DesignerDocument *document() const { return m_doc; }
    DesignerCanvas *canvas() const { return m_canvas; }
    DesignerProperties *properties() const { return m_properties; }
    DesignerDataSets *dataSets() const { return m_dataSets; }
    QString fileName() const { return m_fileName; }
    QAction *action(const QString &name) const;
    // The page zoom, as in the preview: a factor of the real size, 0 for the
    // whole page and -1 for the page's width.
    QComboBox *zoomBox() const { return m_zoomBox; }
    void setZoom(double factor);

    // Where errors are told (a message box unless replaced).
    std::function<void(const QString &)> onError;

signals:
    // A file was saved (full path).
    void saved(const QString &fileName);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createActions();
    void createDocks();
    void updateActions();
    void updateTitle();
    void selectionChanged();
    void tell(const QString &message);
    void addBand(BandType type);
    void deleteBand();
    void moveBand(int step);
    void askParameters(QVector<ReportParameter> &parameters);
    void applyZoom();

    ReportFileRunner *m_data;
    DesignerDocument *m_doc;
    DesignerCanvas *m_canvas;
    DesignerProperties *m_properties;
    DesignerDataSets *m_dataSets;
    QLabel *m_status = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QScrollArea *m_scroll = nullptr;
    QString m_fileName;             // full path of the file being edited; empty for a new one
    QString m_proposedName;         // the name Save As proposes for a new report
    QString m_openFolder;
    QString m_saveFolder;
    QString m_helpFile;
    DesignerResult m_result;
    QHash<QString, QAction *> m_actions;
    QEventLoop *m_loop = nullptr;   // exec()'s loop while it runs
};

// The designer's Spanish help page in the user's data folder.
QString designerHelpFile();

// Writes the help page to file when it is missing or out of date, then
// opens it. Empty when it opened; else what went wrong, in Spanish.
QString openDesignerHelp(const QString &file);
