// The archive listing of the backup pages: a header of nine sections over a
// list of the entries of the current archive.
#pragma once

#include <QStringList>
#include <QTreeWidget>

class ZipArchive;
struct ZipEntry;

// The nine texts of one listing row: file name, date, time, size, compressed
// size, ratio, method, stored path and disk number.
QStringList filalistado(const ZipEntry &entry);

// One listing. Restore pages name two columns "Packed" and "Metodo".
class ListadoZip : public QTreeWidget {
    Q_OBJECT
public:
    enum class Tipo { Copia, Restaurar };

    ListadoZip(Tipo tipo, const QString &nombre, QWidget *parent = nullptr);

    // Shows the directory of archive (rows in archive order).
    void mostrar(const ZipArchive &archive);
    // Row numbers of the selected rows, ascending.
    QList<int> filasseleccionadas() const;
};
