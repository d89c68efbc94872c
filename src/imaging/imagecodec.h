// The interface every image file codec implements, and the progress callback
// the readers and writers report through.
#pragma once

#include "graphic.h"

#include <QList>
#include <functional>
#include <limits>

// Called with a percentage from 0 to 100 while a file is read or written.
using ProgressFn = std::function<void(int percent)>;

// The largest picture a file of a format holds: its widest and tallest
// sides, and the format as a refusal names it (empty: the file type's name).
struct SizeLimit {
    int width = std::numeric_limits<int>::max();
    int height = std::numeric_limits<int>::max();
    QString format;
};

class ImageCodec {
public:
    virtual ~ImageCodec() = default;

    virtual bool canRead() const { return true; }
    virtual bool canWrite() const { return true; }
    // True when a page can be appended to an existing file of the format.
    virtual bool canAppend() const { return false; }

    // Number of pages in fileName (1 for single-page formats). Raises ImageError
    // when the file cannot be read.
    virtual int pageCount(const QString &fileName) const;
    // Page page (0-based) of fileName. Raises ImageError when the file cannot
    // be read or has no such page.
    virtual Graphic read(const QString &fileName, int page, const ProgressFn &progress) const = 0;
    // Writes image as a new file fileName, replacing what is there, at the
    // depth its format code names. Raises ImageError on failure.
    virtual void write(const QString &fileName, const Graphic &image, const ProgressFn &progress) const = 0;
    // Adds image as the last page of the existing multi-page file fileName.
    // Raises ImageError on failure or for a single-page format.
    virtual void append(const QString &fileName, const Graphic &image, const ProgressFn &progress) const;
    // The largest image a file of the format holds at the depth of image;
    // the default is no limit short of what an image can be.
    virtual SizeLimit largestImage(const Graphic &image) const;
};

// The longest side libjpeg writes or reads (its JPEG_MAX_DIMENSION), for
// JPEG files and the JPEG compression inside TIFF files.
constexpr int jpegLargestSide = 65500;

// The largest image the utility decodes: 1 GiB of pixels, far above any
// scanned document page, far below what a forged header can claim.
constexpr qint64 maxDecodedBytes = qint64(1) << 30;

// Raises ImageError, naming fileName, when a width x height image held with
// bytesPerPixel bytes for each pixel (all buffers of the decoding together)
// would pass maxDecodedBytes, or has a side longer than an image holds.
// Called before anything is allocated.
void checkDecodedSize(qint64 width, qint64 height, double bytesPerPixel, const QString &fileName);

// The message for an allocation that failed while fileName was read.
QString notEnoughMemoryFor(const QString &fileName);

// The message for a file that could not be created or written, with the
// system's reason for systemError (an errno value; 0 when none was given).
QString cannotWrite(const QString &fileName, int systemError);

// The user's messages for files that cannot be read, one wording for every
// format (never the library's own text): fileName is no file of the format
// named (its first bytes say so); it breaks off before any of its picture;
// it holds a picture of a depth the utility does not read (detail says
// which, in Spanish: "3 bits por muestra").
QString notAFileOf(const QString &fileName, const QString &format);
QString cutBeforeThePicture(const QString &fileName);
// A file of the format whose picture is damaged beyond reading.
QString damagedFile(const QString &fileName, const QString &format);
QString unsupportedDepth(const QString &fileName, const QString &detail);

// Reports percent through progress when one is given.
inline void reportProgress(const ProgressFn &progress, int percent)
{
    if (progress)
        progress(percent);
}
