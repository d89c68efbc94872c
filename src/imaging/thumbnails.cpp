// Thumbnail creation and the thumbnail browser.
#include "thumbnails.h"

#include "forms/uiservices.h"
#include "imageerror.h"
#include "imageregistry.h"

#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The first page of file, read small where the reader can.
QImage smallImage(const QString &file, const QSize &size)
{
    const ImageRegistry &registry = ImageRegistry::instance();
    // QImageReader with a scaled size lets the decoder shrink while reading; expandedTo keeps a
    // very wide image from reaching zero height, e.g. 6000x10 into 60x60 gives 60x0 and then 60x1.
    QImageReader reader(file);
    const QSize full = reader.size();
    if (reader.canRead() && full.isValid()) {
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        QImage img;
        if (reader.read(&img))
            return img;
    }
    // The registry is the fallback when Qt cannot read the file; an IncompleteImageError still
    // yields its first page, while other ImageErrors pass to the caller.
    try {
        return registry.read(file).image();
    } catch (const IncompleteImageError &e) {
        return e.pages().value(0).image();
    }
}

QStringList readableFiles(const QString &folder, const QString &mask)
{
    // An empty mask means every file; the wildcard must match the whole name, ignoring case, so
    // "*.JPG" matches "foto.jpg".
    const QRegularExpression pattern(
        QRegularExpression::wildcardToRegularExpression(mask.isEmpty() ? QStringLiteral("*") : mask),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    const QDir dir(folder);
    // Only files, sorted by name ignoring case; this order is the order of ThumbnailRun.written.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        const QString file = dir.filePath(name);
        if (pattern.match(name).hasMatch() && ImageRegistry::instance().canRead(file))
            out << file;
    }
    return out;
}

} // namespace

ThumbnailCreator::ThumbnailCreator(const QString &mask) : outputFolder(defaultFolder())
{
    QString m = mask.trimmed();
    m.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(m);
    if (m.endsWith(QLatin1Char('/')) || info.isDir())
        list = readableFiles(m, QStringLiteral("*"));
    else if (!m.isEmpty())
        list = readableFiles(info.path(), info.fileName());
}

QString ThumbnailCreator::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/nuvralens/thumbnails");
}

QString ThumbnailCreator::thumbnailName(const QString &file) const
{
    const QFileInfo info(file);
    // The folder's hash keeps files of one name in different folders apart.
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(info.absoluteFilePath()), QCryptographicHash::Md5);
    // The name is the file's base name before its last suffix, an underscore, eight hex digits of
    // the MD5 of its absolute path, and ".png", e.g. "/fotos/casa.jpg" gives "casa_" plus the
    // digits and ".png".
    return QDir(outputFolder).filePath(info.completeBaseName() + QLatin1Char('_')
                                       + QString::fromLatin1(hash.toHex().left(8)) + QStringLiteral(".png"));
}

QImage ThumbnailCreator::thumbnailOf(const QImage &image, const QSize &size, const QColor &background)
{
    // The result always has the full size; a null image gives only the background, and a reduced
    // one is centred, e.g. 120x60 into 60x60 becomes 60x30 drawn at (0, 15).
    QImage out(size, QImage::Format_RGB32);
    out.fill(background);
    if (image.isNull())
        return out;
    const QImage small = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&out);
    painter.drawImage((size.width() - small.width()) / 2, (size.height() - small.height()) / 2, small);
    return out;
}

ThumbnailRun ThumbnailCreator::create(const ProgressFn &progress) const
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(outputFolder))
        throw ImageError(QStringLiteral("Directory does not exist, ") + outputFolder);
    ThumbnailRun run;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Progress is the share of files started, e.g. four files report 0, 25, 50 and 75, then
        // 100 after the loop.
        reportProgress(progress, int(i * 100 / list.size()));
        QImage picture;
        // Only read errors mark a file unreadable; a failed save throws and ends the run, and the
        // thumbnails already written stay on disk.
        try {
            picture = smallImage(list[i], size);
        } catch (const ImageError &) {
        }
        if (picture.isNull()) {
            run.unreadable << list[i];
            continue;
        }
        const QString name = thumbnailName(list[i]);
        if (!thumbnailOf(picture, size, background).save(name, "PNG"))
            throw ImageError(QStringLiteral("No se puede escribir el thumbnail %1").arg(name));
        run.written << name;
    }
    reportProgress(progress, 100);
    return run;
}

TThumbnailForm::TThumbnailForm(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      drawer(new QTimer(this))
{
    setObjectName(QStringLiteral("ThumbnailForm"));
    setWindowTitle(QStringLiteral("Abrir (vista previa thumbnail)"));
    resize(640, 480);
    FolderEdit = new QLineEdit;
    FolderEdit->setObjectName(QStringLiteral("FolderEdit"));
    auto *browse = new QToolButton;
    browse->setObjectName(QStringLiteral("FolderBtn"));
    browse->setText(QStringLiteral("..."));
    FileList = new QListWidget;
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->setViewMode(QListView::IconMode);
    FileList->setIconSize(QSize(80, 80));
    FileList->setGridSize(QSize(104, 112));
    FileList->setResizeMode(QListView::Adjust);
    FileList->setMovement(QListView::Static);
    FileList->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Abrir"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    // OK closes only when a file is picked, so an empty folder keeps the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!fileName().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FileList, &QListWidget::itemActivated, this, [this] { accept(); });
    connect(browse, &QToolButton::clicked, this, &TThumbnailForm::chooseFolder);
    connect(FolderEdit, &QLineEdit::returnPressed, this, [this] { setFolder(FolderEdit->text()); });
    // A zero-interval timer fires each time the event loop has handled its pending events, so one
    // thumbnail is drawn per pass.
    drawer->setInterval(0);
    connect(drawer, &QTimer::timeout, this, &TThumbnailForm::drawNext);
    auto *top = new QHBoxLayout;
    top->addWidget(FolderEdit, 1);
    top->addWidget(browse);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FileList, 1);
    layout->addWidget(buttons);
    setFolder(QDir::homePath());
}

void TThumbnailForm::chooseFolder()
{
    const QString chosen = uiServices().folderName(QStringLiteral("Carpeta de imagenes"), folder());
    if (!chosen.isEmpty())
        setFolder(chosen);
}

void TThumbnailForm::setFolder(const QString &folderName)
{
    FolderEdit->setText(QDir::toNativeSeparators(folderName));
    // Both the items and toDraw are replaced, so thumbnails still pending from the previous folder
    // are never drawn into this one.
    FileList->clear();
    toDraw = readableFiles(folderName, QStringLiteral("*"));
    // Blank placeholders in the base colour hold each cell's place until its thumbnail is drawn.
    QPixmap blank(80, 80);
    blank.fill(palette().color(QPalette::Base));
    for (const QString &file : std::as_const(toDraw)) {
        auto *item = new QListWidgetItem(QIcon(blank), QFileInfo(file).fileName(), FileList);
        // The full path kept in UserRole is what fileName() returns and what drawNext() matches
        // items by.
        item->setData(Qt::UserRole, file);
        item->setToolTip(file);
    }
    if (FileList->count() > 0)
        FileList->setCurrentRow(0);
    drawer->start();
}

QString TThumbnailForm::folder() const
{
    return QDir::fromNativeSeparators(FolderEdit->text());
}

QString TThumbnailForm::fileName() const
{
    const QListWidgetItem *item = FileList->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// One thumbnail at a time, so that the window answers while a folder loads.
void TThumbnailForm::drawNext()
{
    // The timer stops itself once every file is drawn; setFolder() starts it again.
    if (toDraw.isEmpty()) {
        drawer->stop();
        return;
    }
    const QString file = toDraw.takeFirst();
    QImage picture;
    try {
        picture = smallImage(file, QSize(80, 80));
    } catch (const std::exception &) {
        // Shown without a picture: the name is still there to pick.
    }
    // A file that could not be read still gets a cell, filled only with the base colour.
    const QImage cell = ThumbnailCreator::thumbnailOf(picture, QSize(80, 80), palette().color(QPalette::Base));
    // Items are found by searching all of them for the path, once for each thumbnail drawn.
    for (int i = 0; i < FileList->count(); ++i)
        if (FileList->item(i)->data(Qt::UserRole).toString() == file)
            FileList->item(i)->setIcon(QIcon(QPixmap::fromImage(cell)));
}
