// TIFF files through libtiff: every page readable, pages appended as new
// directories, and the compression chosen by format code (CCITT Group 4 for
// black and white, JPEG for true colour, PackBits for the rest).
#pragma once

#include "imagecodec.h"

class TiffCodec : public ImageCodec {
public:
    bool canAppend() const override { return true; }
    int pageCount(const QString &fileName) const override;
    Graphic read(const QString &fileName, int page, const ProgressFn &progress) const override;
    void write(const QString &fileName, const Graphic &image, const ProgressFn &progress) const override;
    void append(const QString &fileName, const Graphic &image, const ProgressFn &progress) const override;
    SizeLimit largestImage(const Graphic &image) const override;

    // TIFF compression tag value used for an image of format.
    static int compressionFor(ImageFormat format);
};
