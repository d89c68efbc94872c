// Metafiles through the shared metafile player.
#include "metafilecodec.h"

#include "common/metafile.h"
#include "imageerror.h"
#include "pcxcodec.h"

Graphic MetafileCodec::read(const QString &fileName, int page, const ProgressFn &progress) const
{
    if (page != 0)
        throw ImageError(QStringLiteral("El archivo %1 no tiene la página %2").arg(fileName).arg(page + 1));
    reportProgress(progress, 0);
    metafile::Picture picture;
    try {
        picture = metafile::render(readWholeFile(fileName), fileName, drawingDpi);
    } catch (const ImageError &) {
        throw;
    } catch (const NuvraError &e) {
        throw ImageError(e.message());
    }
    Graphic graphic(picture.image, ImageFormat::TrueColor);
    // A frame beyond the pixel budget is drawn at a lower resolution: the
    // picture keeps its size on paper.
    graphic.setResolution(picture.dpi, picture.dpi);
    if (!picture.complete)
        throw IncompleteImageError(fileName, {graphic});
    if (picture.damaged)
        throw IncompleteImageError(fileName, {graphic}, IncompleteImageError::Why::Damaged);
    reportProgress(progress, 100);
    return graphic;
}

void MetafileCodec::write(const QString &fileName, const Graphic &, const ProgressFn &) const
{
    throw ImageError(QStringLiteral("El formato de %1 solo se puede leer").arg(fileName));
}
