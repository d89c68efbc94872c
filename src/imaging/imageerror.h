// The exception the image layer raises: codecs, the registry and the scanner
// throw it with a Spanish message fit to show the user as it stands.
#pragma once

#include "common/errores.h"
#include "graphic.h"

#include <QList>

class ImageError : public NuvraError {
public:
    using NuvraError::NuvraError;
};

// A file that ends (or breaks off) before its image does, or whose damaged
// parts were left out. The part that could be read travels with the
// message, so a window can show it together with the message; a caller that
// knows nothing of it sees an ImageError.
class IncompleteImageError : public ImageError {
public:
    enum class Why { Cut, Damaged };

    IncompleteImageError(const QString &fileName, QList<Graphic> pages, Why why = Why::Cut)
        : ImageError(QStringLiteral("El archivo %1 está %2: se muestra solo la parte que se ha podido leer")
                         .arg(fileName, why == Why::Cut ? QStringLiteral("incompleto") : QStringLiteral("dañado"))),
          readPages(std::move(pages))
    {
    }

    // The pages as far as they could be read, in file order.
    const QList<Graphic> &pages() const { return readPages; }

private:
    QList<Graphic> readPages;
};
