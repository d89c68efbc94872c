#include "iconoscarpetas.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileSystemModel>
#include <QStyle>

namespace {

// One icon made on the window's thread; the reading threads only copy it.
class IconosCarpetas : public QAbstractFileIconProvider {
public:
    IconosCarpetas() : carpeta(QApplication::style()->standardIcon(QStyle::SP_DirIcon)) {}
    QIcon icon(IconType) const override { return carpeta; }
    QIcon icon(const QFileInfo &) const override { return carpeta; }

private:
    const QIcon carpeta;
};

} // namespace

void iconoscarpetas(QFileSystemModel *model)
{
    // Every model of the program shares it, and it is never destroyed: a
    // model's reading thread may still use it while the model goes away.
    static IconosCarpetas *const iconos = new IconosCarpetas;
    model->setIconProvider(iconos);
}
