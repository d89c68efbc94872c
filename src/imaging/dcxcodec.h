// DCX files: a table of up to 1023 page offsets followed by one PCX image per
// page. Appending rewrites the table with the new page at the end.
#pragma once

#include "imagecodec.h"

class DcxCodec : public ImageCodec {
public:
    bool canAppend() const override { return true; }
    int pageCount(const QString &fileName) const override;
    Graphic read(const QString &fileName, int page, const ProgressFn &progress) const override;
    void write(const QString &fileName, const Graphic &image, const ProgressFn &progress) const override;
    void append(const QString &fileName, const Graphic &image, const ProgressFn &progress) const override;
    SizeLimit largestImage(const Graphic &image) const override;

    // Most pages a DCX file can hold.
    static constexpr int maxPages = 1023;
};
