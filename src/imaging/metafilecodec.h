// Windows metafiles (WMF and EMF), read only: each is drawn once, at screen
// resolution (lower for a frame too large for it), into a true-colour image
// on white.
#pragma once

#include "imagecodec.h"

class MetafileCodec : public ImageCodec {
public:
    bool canWrite() const override { return false; }
    Graphic read(const QString &fileName, int page, const ProgressFn &progress) const override;
    void write(const QString &fileName, const Graphic &image, const ProgressFn &progress) const override;

    // The resolution pictures are drawn at, frame allowing.
    static constexpr double drawingDpi = 96;
};
