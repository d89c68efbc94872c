/*
 * Fills and shapes the archive listing. filalistado turns one entry into its nine column texts.
 * The constructor sets the headers and fixed column widths measured from sample texts. mostrar
 * replaces all rows with the archive's entries in archive order, so row i is entry i, and
 * filasseleccionadas relies on that to return entry numbers.
 */
#include "listadozip.h"

#include "ziparchive.h"

#include <QHeaderView>

#include <cmath>

QStringList filalistado(const ZipEntry &entry)
{
    // The compressed share rounds half to even; an empty entry counts as fully
    // compressed and a grown one as not compressed at all.
    int parte = 0;
    // Example: size 200 with compressed 50 gives parte 25 and a ratio of "75%"; compressed 250
    // gives 125, capped at 100, so "0%"; size 0 leaves parte 0, so "100%".
    if (entry.size > 0)
        parte = static_cast<int>(std::nearbyint(static_cast<double>(entry.compressedSize) * 100.0
                                                / static_cast<double>(entry.size)));
    parte = qMin(parte, 100);
    // Twelve-hour clock: hour 0 shows as 12am, hour 12 as 12pm and hour 13 as 01pm.
    const QTime hora = entry.modified.time();
    const QString horaTexto = QStringLiteral("%1:%2%3")
                                  .arg((hora.hour() + 11) % 12 + 1, 2, 10, QLatin1Char('0'))
                                  .arg(hora.minute(), 2, 10, QLatin1Char('0'))
                                  .arg(hora.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
    // The field widths right-justify the date, time, sizes and ratio in at least 8, 7, 8, 8 and 3
    // characters.
    return {
        entry.fileName,
        QStringLiteral("%1").arg(entry.modified.toString(QStringLiteral("yyyy/MM/dd")), 8),
        QStringLiteral("%1").arg(horaTexto, 7),
        QStringLiteral("%1").arg(entry.size, 8),
        QStringLiteral("%1").arg(entry.compressedSize, 8),
        QStringLiteral("%1%").arg(100 - parte, 3),
        entry.methodName(),
        entry.path,
        QString::number(entry.disk),
    };
}

ListadoZip::ListadoZip(Tipo tipo, const QString &nombre, QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(nombre);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    const bool restaurar = tipo == Tipo::Restaurar;
    setHeaderLabels({QStringLiteral("Archivo"), QStringLiteral("Fecha"), QStringLiteral("Hora"),
                     QStringLiteral("Tamaño"), restaurar ? QStringLiteral("Packed") : QStringLiteral("Compres"),
                     QStringLiteral("Ratio"), restaurar ? QStringLiteral("Metodo") : QStringLiteral("Met"),
                     QStringLiteral("Ruta"), QStringLiteral("Disco#")});
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);

    // Sections 0 to 7 fit a sample text in the window's font; the disk column
    // keeps its own width.
    static const char *const muestras[] = {"XXXXXXXXXXXXX.XXX", "XXXX/XXXX/XXXX", "99:99:99PMX",
                                           "9999999999", "9999999999", "XXXXXXXXXx", "XXXX",
                                           "XXXXXXXXXXXXXXXXXXX"};
    // Widths follow the listing's own font, plus the header margin on both sides of each section.
    const QFontMetrics fm(font());
    const int margen = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) * 2;
    for (int i = 0; i < 8; ++i)
        setColumnWidth(i, fm.horizontalAdvance(QLatin1String(muestras[i])) + margen);
    setColumnWidth(8, 56);
}

void ListadoZip::mostrar(const ZipArchive &archive)
{
    // Repaints are held off while the rows are replaced, and all rows are added in a single call.
    setUpdatesEnabled(false);
    clear();
    QList<QTreeWidgetItem *> filas;
    filas.reserve(archive.count());
    for (int i = 0; i < archive.count(); ++i) {
        auto *fila = new QTreeWidgetItem(filalistado(archive.entry(i)));
        for (int columna : {1, 2, 3, 4, 5})
            fila->setTextAlignment(columna, Qt::AlignRight | Qt::AlignVCenter);
        filas << fila;
    }
    addTopLevelItems(filas);
    setUpdatesEnabled(true);
}

// The result is ascending because rows are scanned in order; with mostrar's order these row
// numbers are also entry indexes.
QList<int> ListadoZip::filasseleccionadas() const
{
    QList<int> filas;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            filas << i;
    return filas;
}
