// DCX reading, writing and appending on the PCX codec.
#include "dcxcodec.h"

#include "imageerror.h"
#include "pcxcodec.h"

#include <QtEndian>

namespace {

constexpr quint32 dcxMagic = 987654321;
// Magic number plus 1024 offsets, the last always 0 (as common readers expect).
constexpr int dcxHeaderSize = 4 + 1024 * 4;

// The bytes of each page of a DCX file, in order.
QList<QByteArray> splitPages(const QByteArray &data, const QString &fileName)
{
    // Fewer than four bytes, or a first little-endian word other than dcxMagic, is not DCX at all.
    // A right magic number with no room for even one offset is reported as cut short instead.
    if (data.size() < 4 || qFromLittleEndian<quint32>(data.constData()) != dcxMagic)
        throw ImageError(notAFileOf(fileName, QStringLiteral("DCX")));
    if (data.size() < 8)
        throw ImageError(cutBeforeThePicture(fileName));
    QList<qsizetype> offsets;
    // Offsets are read until the first 0 entry, the 1024th slot or the end of the data, whichever
    // comes first; the bound keeps a cut table from being read past the buffer.
    for (int i = 0; i < 1024 && 4 + (i + 1) * 4 <= data.size(); ++i) {
        const quint32 offset = qFromLittleEndian<quint32>(data.constData() + 4 + i * 4);
        if (offset == 0)
            break;
        // An offset at or beyond the end of the data ends the list: the pages before it are kept
        // and later ones are dropped.
        if (offset >= quint32(data.size()))
            break; // the file breaks off before this page
        offsets.append(qsizetype(offset));
    }
    // No page at all, whether the first offset is 0 or points past the data, counts as a file cut
    // before its picture.
    if (offsets.isEmpty())
        throw ImageError(cutBeforeThePicture(fileName));
    QList<QByteArray> pages;
    for (qsizetype i = 0; i < offsets.size(); ++i) {
        // A page ends where the next one starts (tables are in file order).
        qsizetype end = data.size();
        // The nearest larger offset, else the data's end, closes the page. For example, offsets
        // 4100 and 9000 in a 12000-byte file give pages of 4900 and 3000 bytes.
        for (const qsizetype other : offsets)
            if (other > offsets[i] && other < end)
                end = other;
        pages.append(data.mid(offsets[i], end - offsets[i]));
    }
    return pages;
}

QByteArray joinPages(const QList<QByteArray> &pages)
{
    // The header is zero-filled, so every slot after the last page stays 0, and that 0 is what
    // ends the table for splitPages.
    QByteArray out(dcxHeaderSize, '\0');
    qToLittleEndian<quint32>(dcxMagic, out.data());
    // Pages follow the fixed header in list order. For example, pages of 500 and 700 bytes get
    // offsets 4100 and 4600.
    quint32 offset = dcxHeaderSize;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        qToLittleEndian<quint32>(offset, out.data() + 4 + i * 4);
        offset += quint32(pages[i].size());
    }
    for (const QByteArray &page : pages)
        out.append(page);
    return out;
}

} // namespace

int DcxCodec::pageCount(const QString &fileName) const
{
    return int(splitPages(readWholeFile(fileName), fileName).size());
}

Graphic DcxCodec::read(const QString &fileName, int page, const ProgressFn &progress) const
{
    reportProgress(progress, 0);
    const QList<QByteArray> pages = splitPages(readWholeFile(fileName), fileName);
    // page is zero-based here; the message shows it one-based.
    if (page < 0 || page >= pages.size())
        throw ImageError(QStringLiteral("El archivo %1 no tiene la página %2").arg(fileName).arg(page + 1));
    Graphic graphic = PcxCodec::decode(pages[page], fileName);
    reportProgress(progress, 100);
    return graphic;
}

void DcxCodec::write(const QString &fileName, const Graphic &image, const ProgressFn &progress) const
{
    reportProgress(progress, 0);
    // write always makes a one-page file, replacing whatever the file held.
    writeWholeFile(fileName, joinPages({PcxCodec::encode(image)}));
    reportProgress(progress, 100);
}

void DcxCodec::append(const QString &fileName, const Graphic &image, const ProgressFn &progress) const
{
    reportProgress(progress, 0);
    // The whole file is read and split first, so a file that is not DCX raises before anything is
    // written; the new page then goes last and the whole file is rewritten.
    QList<QByteArray> pages = splitPages(readWholeFile(fileName), fileName);
    // Capping at maxPages keeps the last of the 1024 offset slots at 0, where the table ends.
    if (pages.size() >= maxPages)
        throw ImageError(QStringLiteral("El archivo DCX %1 ya tiene %2 páginas, el máximo del formato")
                             .arg(fileName).arg(maxPages));
    pages.append(PcxCodec::encode(image));
    writeWholeFile(fileName, joinPages(pages));
    reportProgress(progress, 100);
}

SizeLimit DcxCodec::largestImage(const Graphic &image) const
{
    // Each page is a PCX image.
    return PcxCodec().largestImage(image);
}
