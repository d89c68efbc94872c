// The image class of the image utility: a QImage kept in one of six storage
// formats (black and white, 16 or 256 greys, 16 or 256 colours, true colour)
// with its resolution. Qt has no 4-bit format, so the format code travels with
// the pixels and the codecs write the depth it names.
#pragma once

#include <QImage>
#include <QMetaType>
#include <QString>

// Format codes as the users know them (format conversion, resize, the codecs).
enum class ImageFormat {
    BlackWhite = 0, // one bit per pixel
    Gray16 = 1,     // 16 shades of grey, 4 bits per pixel
    Gray256 = 2,    // 256 shades of grey, 8 bits per pixel
    Color16 = 3,    // 16-colour palette, 4 bits per pixel
    Color256 = 4,   // 256-colour palette, 8 bits per pixel
    TrueColor = 5,  // 24-bit colour (alpha kept when present)
};

// Display name of a format ("Blanco y negro" ... "True Color").
QString imageFormatName(ImageFormat format);

// True when every entry of table is a grey that levels evenly spaced steps
// hold exactly (16 levels: 0, 17, 34 ... 255): the pixels can then be stored
// as grey levels instead of indexes into the table.
bool fitsGreyLevels(const QList<QRgb> &table, int levels);

class Graphic {
public:
    // An empty image.
    Graphic() = default;
    // Wraps image, choosing the format code from its pixel format and colour
    // table (see classify()); the pixels are normalised to the storage of that
    // code. An image with no resolution gets none (0 dpi).
    explicit Graphic(const QImage &image);
    // Wraps image stored as format, converting the pixels when they do not
    // fit (for example a colour image asked to be 16 greys).
    Graphic(const QImage &image, ImageFormat format);

    bool isEmpty() const { return img.isNull(); }
    int width() const { return img.width(); }
    int height() const { return img.height(); }
    ImageFormat format() const { return fmt; }
    // The pixels: Format_Mono (2 colours) for black and white, Format_Indexed8
    // with at most 16 or 256 colours for the palette and grey formats,
    // Format_RGB32 (or ARGB32 with alpha) for true colour.
    const QImage &image() const { return img; }

    // Resolution in dots per inch, 0 when unknown.
    double xDpi() const;
    double yDpi() const;
    void setResolution(double xDpi, double yDpi);

    // A copy in another format: thresholds for black and white, maps to the
    // nearest grey for the grey formats, builds a palette for the colour
    // formats. Returns *this when the format already matches.
    Graphic converted(ImageFormat format) const;

    // The format code the pixels of image fit without loss: a 2-colour
    // black/white table is black and white, a grey table of up to 16 (256)
    // entries is 16 (256) greys, other tables 16 or 256 colours, the rest true
    // colour.
    static ImageFormat classify(const QImage &image);

    // Same pixels (compared as 32-bit colour), size and format code.
    bool operator==(const Graphic &other) const;

private:
    QImage img;
    ImageFormat fmt = ImageFormat::TrueColor;
};

Q_DECLARE_METATYPE(Graphic)
