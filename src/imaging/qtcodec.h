// Formats read and written through Qt's image plugins (BMP, JPEG, GIF, ICO).
#pragma once

#include "imagecodec.h"

#include <QByteArray>

class QtCodec : public ImageCodec {
public:
    // qtFormat is the Qt plugin's format name ("bmp", "jpeg"); writable says
    // whether files of the format are written. Qt's readers are allowed
    // images as large as the utility's other readers (maxDecodedBytes).
    QtCodec(const QByteArray &qtFormat, bool writable);

    bool canWrite() const override { return writable; }
    int pageCount(const QString &fileName) const override;
    Graphic read(const QString &fileName, int page, const ProgressFn &progress) const override;
    void write(const QString &fileName, const Graphic &image, const ProgressFn &progress) const override;
    SizeLimit largestImage(const Graphic &image) const override;

private:
    // The format's name in messages ("BMP", "JPEG").
    QString formatName() const;

    QByteArray qtFormat;
    bool writable;
};
