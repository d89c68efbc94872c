// PCX files (ZSoft Paintbrush, version 5, run-length encoded): 1-bit, 4-bit as
// four bit planes with the header palette, 8-bit with the 256-colour palette
// at the end, and 24-bit as three planes. DCX files hold PCX images.
#pragma once

#include "imagecodec.h"

#include <QByteArray>

class PcxCodec : public ImageCodec {
public:
    Graphic read(const QString &fileName, int page, const ProgressFn &progress) const override;
    void write(const QString &fileName, const Graphic &image, const ProgressFn &progress) const override;
    SizeLimit largestImage(const Graphic &image) const override;

    // The bytes of a PCX file holding image (no larger than largestImage).
    static QByteArray encode(const Graphic &image);
    // The image in the PCX bytes data; fileName only names the file in errors.
    // Raises ImageError for a damaged or unsupported image.
    static Graphic decode(const QByteArray &data, const QString &fileName);
};

// Reads a whole file, raising ImageError when it cannot be read.
QByteArray readWholeFile(const QString &fileName);
// Writes data as the whole file, raising ImageError on failure.
void writeWholeFile(const QString &fileName, const QByteArray &data);
