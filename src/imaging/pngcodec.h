// PNG files through libpng: read at any depth, written interlaced (Adam7) at
// the depth of the image's format code.
#pragma once

#include "imagecodec.h"

class PngCodec : public ImageCodec {
public:
    Graphic read(const QString &fileName, int page, const ProgressFn &progress) const override;
    void write(const QString &fileName, const Graphic &image, const ProgressFn &progress) const override;
    SizeLimit largestImage(const Graphic &image) const override;
};
