// PNG reading and writing on libpng.
#include "pngcodec.h"

#include "imageerror.h"

#include <QFile>
#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

FileHandle openFile(const QString &fileName, const char *mode)
{
    FileHandle f(fopen(QFile::encodeName(fileName).constData(), mode));
    if (!f)
        throw ImageError(mode[0] == 'r' ? QStringLiteral("No se puede abrir el archivo %1").arg(fileName)
                                        : cannotWrite(fileName, errno));
    return f;
}

// libpng reports errors by longjmp; the message is kept for the exception.
struct ErrorState {
    char message[256] = {};
};

void pngError(png_structp png, png_const_charp text)
{
    auto *state = static_cast<ErrorState *>(png_get_error_ptr(png));
    snprintf(state->message, sizeof state->message, "%s", text);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

constexpr double metresPerInch = 0.0254;

// The sides a PNG file holds (its header keeps them as 31-bit numbers):
// what this program writes, it reads back. Memory is guarded by
// checkDecodedSize, not by libpng's smaller default limits.
constexpr png_uint_32 largestSide = PNG_UINT_31_MAX;

} // namespace

// Only page 0 exists in a PNG file; asking for another page is reported with the page number
// counted from 1.
Graphic PngCodec::read(const QString &fileName, int page, const ProgressFn &progress) const
{
    if (page != 0)
        throw ImageError(QStringLiteral("El archivo %1 no tiene la página %2").arg(fileName).arg(page + 1));
    FileHandle file = openFile(fileName, "rb");
    png_byte signature[8] = {};
    // The eight signature bytes are read and compared before libpng is set up, so a file of
    // another kind gets the notAFileOf message rather than a libpng error text.
    if (fread(signature, 1, sizeof signature, file.get()) != sizeof signature || png_sig_cmp(signature, 0, 8) != 0)
        throw ImageError(notAFileOf(fileName, QStringLiteral("PNG")));
    ErrorState state;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    // The info struct is made only when the png struct was, so a null info covers both failed
    // allocations, and png_destroy_read_struct is then given a png that may itself be null.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw ImageError(notEnoughMemoryFor(fileName));
    }
    // What libpng's jump back must find intact lives on the heap: the
    // picture as far as it was read, and whether there was one at all.
    struct Reading {
        QImage img;
        std::vector<png_bytep> rows;
        bool hasAlpha = false;
        bool started = false;
    };
    // The pointer stays unchanged after setjmp, and everything the jump handler reads lives behind
    // it. Local variables changed between setjmp and longjmp may hold indeterminate values after
    // the jump.
    const auto reading = std::make_unique<Reading>();
    // setjmp returns nonzero when pngError jumps back from any later libpng call in this function.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        // Damaged or cut: the rows read so far are shown, as for every format.
        if (!reading->started)
            throw ImageError(cutBeforeThePicture(fileName));
        QImage img = reading->img;
        if (img.format() == QImage::Format_RGBA8888)
            img = img.convertToFormat(reading->hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // The partial picture gets the same format conversion as the success path below, so
        // callers see one set of formats.
        throw IncompleteImageError(fileName, {Graphic(img)});
    }
    png_init_io(png, file.get());
    // libpng is told that the eight signature bytes have already been consumed from the stream.
    png_set_sig_bytes(png, 8);
    // The width and height limits are raised to the 31-bit maximum; pixel memory is capped by
    // checkDecodedSize below instead.
    png_set_user_limits(png, largestSide, largestSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    const bool transparent = png_get_valid(png, info, PNG_INFO_tRNS);
    // A tRNS chunk counts as alpha, which sends such images down the RGBA path, where the
    // transparency is expanded into a full channel.
    const bool hasAlpha = transparent || (colourType & PNG_COLOR_MASK_ALPHA);
    const bool indexed = (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_PALETTE) && !transparent;
    try {
        // Sized at 1 byte per pixel for the indexed paths and 4 for RGBA. An exception does not
        // pass through libpng's cleanup, so the catch destroys the structs before rethrowing.
        checkDecodedSize(width, height, indexed ? 1.0 : 4.0, fileName);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }

    QImage &img = reading->img;
    reading->hasAlpha = hasAlpha;
    // With interlace handling on, png_read_image applies all Adam7 passes and hands back whole
    // rows.
    png_set_interlace_handling(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth == 1 && !transparent) {
        // 1-bit grey is stored like Format_Mono: 0 black, 1 white, MSB first.
        img = QImage(int(width), int(height), QImage::Format_Mono);
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    } else if ((colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_PALETTE) && !transparent) {
        // 16-bit grey is reduced to 8 bits. Packing gives each 2- or 4-bit sample its own byte,
        // matching Indexed8.
        png_set_strip_16(png);
        png_set_packing(png);
        img = QImage(int(width), int(height), QImage::Format_Indexed8);
        QList<QRgb> table;
        if (colourType == PNG_COLOR_TYPE_GRAY) {
            // The grey table has 2^depth levels, capped at 256 for 16-bit input that was stripped
            // to 8. For example, depth 2 gives 4 levels, i*255/3 = 0, 85, 170, 255.
            const int levels = 1 << std::min(depth, 8);
            for (int i = 0; i < levels; ++i) {
                const int v = i * 255 / (levels - 1);
                table.append(qRgb(v, v, v));
            }
        } else {
            png_colorp palette = nullptr;
            int entries = 0;
            png_get_PLTE(png, info, &palette, &entries);
            for (int i = 0; i < entries; ++i)
                table.append(qRgb(palette[i].red, palette[i].green, palette[i].blue));
            // The palette is padded with black to 2^depth entries, so every index a sample can
            // hold has a colour. A depth-8 palette of 200 entries gains 56 black ones.
            while (table.size() < (1 << depth))
                table.append(qRgb(0, 0, 0));
        }
        img.setColorTable(table);
    } else {
        // Palettes, low-depth grey and tRNS are expanded to full channels, and grey is copied to
        // RGB. Filler adds opaque alpha when there is none, so each pixel is four bytes R, G, B,
        // A, as Format_RGBA8888 stores them.
        png_set_strip_16(png);
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        if (!hasAlpha)
            png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        img = QImage(int(width), int(height), QImage::Format_RGBA8888);
    }
    // A null QImage means the pixel memory could not be allocated.
    if (img.isNull()) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw ImageError(notEnoughMemoryFor(fileName));
    }
    // Rows a cut file does not hold stay white (or the table's first entry).
    if (img.format() == QImage::Format_Mono)
        img.fill(1);
    else if (img.format() == QImage::Format_Indexed8)
        img.fill(0);
    else
        img.fill(0xffffffffu);
    // This applies the transformations chosen above, so that libpng's row layout matches img's
    // scan lines.
    png_read_update_info(png, info);
    // The rows point straight into img, so libpng decodes in place. A jump part way through leaves
    // the rows read so far inside reading->img.
    reading->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        reading->rows[y] = img.scanLine(int(y));
    reading->started = true;
    reportProgress(progress, 0);
    png_read_image(png, reading->rows.data());
    // This reads on to the end chunk, so a file cut after the pixel data still jumps back, and its
    // complete picture comes out as an IncompleteImageError.
    png_read_end(png, nullptr);
    double xDpi = 0, yDpi = 0;
    png_uint_32 xRes = 0, yRes = 0;
    int unit = 0;
    // Resolution is set only when the unit is the metre; otherwise both values stay 0.
    if (png_get_pHYs(png, info, &xRes, &yRes, &unit) && unit == PNG_RESOLUTION_METER) {
        xDpi = std::round(xRes * metresPerInch);
        yDpi = std::round(yRes * metresPerInch);
    }
    png_destroy_read_struct(&png, &info, nullptr);

    // The RGBA8888 buffer becomes ARGB32 when the file had alpha or tRNS, and RGB32 otherwise.
    QImage result = img;
    if (result.format() == QImage::Format_RGBA8888)
        result = result.convertToFormat(hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    Graphic graphic(result);
    graphic.setResolution(xDpi, yDpi);
    reportProgress(progress, 100);
    return graphic;
}

// The pixel rows are laid out from the image's format code before libpng is created, then written
// Adam7-interlaced.
void PngCodec::write(const QString &fileName, const Graphic &image, const ProgressFn &progress) const
{
    const QImage &img = image.image();
    const int width = img.width();
    const int height = img.height();
    const QList<QRgb> table = img.colorTable();
    // The defaults are 8-bit grey at one byte per pixel, which is what Gray256 keeps.
    int depth = 8;
    int colourType = PNG_COLOR_TYPE_GRAY;
    int rowBytes = width;
    const bool greyLevels = fitsGreyLevels(table, 16);
    switch (image.format()) {
    // Qt's Mono rows are already 1-bit, MSB first, so they are copied as they are in (width + 7) /
    // 8 bytes; a width of 10 gives 2 bytes.
    case ImageFormat::BlackWhite: depth = 1; rowBytes = (width + 7) / 8; break;
    case ImageFormat::Gray16:
        depth = 4;
        rowBytes = (width + 1) / 2;
        // Greys off the 16 standard levels go as a palette of those greys.
        if (!greyLevels)
            colourType = PNG_COLOR_TYPE_PALETTE;
        break;
    case ImageFormat::Gray256: break;
    case ImageFormat::Color16: depth = 4; colourType = PNG_COLOR_TYPE_PALETTE; rowBytes = (width + 1) / 2; break;
    case ImageFormat::Color256: colourType = PNG_COLOR_TYPE_PALETTE; break;
    case ImageFormat::TrueColor:
        colourType = img.hasAlphaChannel() ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
        rowBytes = width * (img.hasAlphaChannel() ? 4 : 3);
        break;
    }

    // Rows in PNG layout, prepared before libpng can jump out.
    std::vector<uchar> pixels(size_t(rowBytes) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const uchar *line = img.constScanLine(y);
        uchar *out = pixels.data() + size_t(y) * size_t(rowBytes);
        switch (image.format()) {
        case ImageFormat::BlackWhite:
            std::copy(line, line + rowBytes, out);
            break;
        case ImageFormat::Gray16:
            for (int x = 0; x < width; ++x) {
                // Dividing by 17 maps 0..255 onto 0..15. A grey of 170 gives 10, and a 4-bit
                // reader scales 10 back to 170. Without greyLevels, the index is written as is
                // into a palette row.
                const uchar v = greyLevels ? uchar(qGray(table[line[x]]) / 17) : line[x];
                // Even x goes to the high nibble and odd x to the low one; x = 3 lands in the low
                // nibble of byte 1.
                out[x / 2] |= (x & 1) ? v : uchar(v << 4);
            }
            break;
        case ImageFormat::Gray256:
            for (int x = 0; x < width; ++x)
                out[x] = uchar(qGray(table[line[x]]));
            break;
        case ImageFormat::Color16:
            for (int x = 0; x < width; ++x)
                out[x / 2] |= (x & 1) ? uchar(line[x] & 0x0f) : uchar(line[x] << 4);
            break;
        case ImageFormat::Color256:
            std::copy(line, line + width, out);
            break;
        case ImageFormat::TrueColor: {
            const QRgb *in = reinterpret_cast<const QRgb *>(line);
            const bool alpha = img.hasAlphaChannel();
            for (int x = 0; x < width; ++x) {
                *out++ = uchar(qRed(in[x]));
                *out++ = uchar(qGreen(in[x]));
                *out++ = uchar(qBlue(in[x]));
                if (alpha)
                    *out++ = uchar(qAlpha(in[x]));
            }
            break;
        }
        }
    }
    // The palette is built from the whole colour table but is used only for the palette colour
    // types.
    std::vector<png_color> palette;
    for (const QRgb c : table)
        palette.push_back(png_color{png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = pixels.data() + size_t(y) * size_t(rowBytes);

    // The file is opened only once the buffers are built. No C++ exception from the conversion can
    // then leave a libpng struct behind.
    FileHandle file = openFile(fileName, "wb");
    // errno is cleared so that the value read after a jump comes from the failed write, not from
    // an earlier call.
    errno = 0;
    ErrorState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw ImageError(QStringLiteral("No hay memoria suficiente para escribir %1").arg(fileName));
    }
    if (setjmp(png_jmpbuf(png))) {
        // A failed write of the file has left the system's reason.
        const int error = errno;
        png_destroy_write_struct(&png, &info);
        throw ImageError(cannotWrite(fileName, error));
    }
    png_init_io(png, file.get());
    // The limits match largestImage, so any image this codec accepts can be written.
    png_set_user_limits(png, largestSide, largestSide);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, colourType,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    // pHYs is written only when both resolutions are positive. Pixels per metre are dpi / 0.0254;
    // 300 dpi gives 11811.
    if (image.xDpi() > 0 && image.yDpi() > 0)
        png_set_pHYs(png, info, png_uint_32(std::lround(image.xDpi() / metresPerInch)),
                     png_uint_32(std::lround(image.yDpi() / metresPerInch)), PNG_RESOLUTION_METER);
    reportProgress(progress, 0);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Bytes handed to stdio may still sit in its buffer. The flush sends them out, so a failure
    // such as a full disk is caught here.
    if (fflush(file.get()) != 0 || ferror(file.get()))
        throw ImageError(cannotWrite(fileName, errno));
    reportProgress(progress, 100);
}

// The limit is the same for every image: 31-bit sides with no further constraint.
SizeLimit PngCodec::largestImage(const Graphic &) const
{
    return {int(largestSide), int(largestSide), {}};
}
