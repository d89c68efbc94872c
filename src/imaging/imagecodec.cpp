// Defaults shared by the single-page codecs.
#include "imagecodec.h"

#include "imageerror.h"

int ImageCodec::pageCount(const QString &) const
{
    return 1;
}

void ImageCodec::append(const QString &fileName, const Graphic &, const ProgressFn &) const
{
    throw ImageError(QStringLiteral("El formato de %1 no admite varias páginas").arg(fileName));
}
