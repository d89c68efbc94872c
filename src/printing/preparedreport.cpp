// Prepared pages.
#include "printing/preparedreport.h"

#include "printing/maskformat.h"

#include <QDir>
#include <QHash>
#include <QTemporaryFile>

#include <cstring>
#include <vector>

namespace {

// The two characters that enclose a page-count mask in item text; pageCountMark writes them and
// PageStore::read replaces them.
const QChar pageCountOpen(0xE000);
const QChar pageCountClose(0xE001);

// The page count in place of its marks.
void replacePageCount(QString &text, int total)
{
    // Each open-mask-close run becomes the total, plain for an empty mask, else through
    // formatWithMask; the search resumes after the inserted count. An open with no close stops the
    // loop and leaves it and later marks in the text. Example: total 12 and an empty mask turn the
    // two marks into "12".
    for (qsizetype open = text.indexOf(pageCountOpen); open >= 0; open = text.indexOf(pageCountOpen, open)) {
        const qsizetype close = text.indexOf(pageCountClose, open);
        if (close < 0)
            break;
        const QString mask = text.mid(open + 1, close - open - 1);
        const QString count = mask.isEmpty() ? QString::number(total) : formatWithMask(mask, double(total));
        text.replace(open, close - open + 1, count);
        open += count.size();
    }
}

// The stream is kept in memory up to this size; beyond it, it goes on in a
// temporary file.
constexpr qsizetype memoryLimit = 8 * 1024 * 1024;
// Image index stored for an item whose image is null.
constexpr quint32 noImage = 0xFFFFFFFF;

enum ItemFlag : quint8 { WordWrap = 1, PageCount = 2 };

// Appends the raw bytes of value in the machine's layout; Reader::get copies them back the same
// way.
template <class T>
void put(QByteArray &out, const T &value)
{
    out.append(reinterpret_cast<const char *>(&value), qsizetype(sizeof value));
}

// Writes into room made at the end of a stream at once: an item is a few
// dozen small values, each a copy.
struct Writer {
    char *at;
    // Grows the stream once by bytes and writes into that room; the caller must pass exactly the
    // sum of the sizes it then puts, as nothing checks it.
    Writer(QByteArray &out, qsizetype bytes)
    {
        const qsizetype from = out.size();
        out.resize(from + bytes);
        at = out.data() + from;
    }
    template <class T>
    void put(const T &value)
    {
        std::memcpy(at, &value, sizeof value);
        at += sizeof value;
    }
    // The length in UTF-16 units, then the units themselves.
    void putText(const QString &text)
    {
        put(quint32(text.size()));
        const size_t bytes = size_t(text.size()) * sizeof(char16_t);
        std::memcpy(at, text.utf16(), bytes);
        at += bytes;
    }
};

struct Reader {
    const char *at;

    template <class T>
    T get()
    {
        T value;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return value;
    }
    QString text()
    {
        const auto length = get<quint32>();
        QString s(qsizetype(length), Qt::Uninitialized);
        std::memcpy(s.data(), at, length * sizeof(char16_t));
        at += length * sizeof(char16_t);
        return s;
    }
};

} // namespace

QString pageCountMark(const QString &mask)
{
    return pageCountOpen + mask + pageCountClose;
}

// Items refer to names, fonts, colours and images by index into these tables, which stay in memory
// and are shared by all pages; only the page byte stream can move to the temporary file.
class PageStore {
public:
    // Page i is the bytes [start[i], start[i + 1]) of the stream; the
    // stream's first fileSize bytes are in the file, the rest in buffer.
    std::vector<qint64> start;
    // Sizes live outside the stream, so pageSize reads no page bytes.
    std::vector<QSizeF> sizes;
    QByteArray buffer;
    qint64 fileSize = 0;
    std::unique_ptr<QTemporaryFile> file;

    QStringList names;
    // Band names and item names share one table; equal strings get one index.
    QHash<QString, quint32> nameIndex;
    QVector<ItemFont> fonts;
    QVector<QColor> colors;
    QVector<QImage> images;
    // Keyed by cacheKey, so copies of one QImage are stored once, while equal but separate images
    // are stored each time.
    QHash<qint64, quint32> imageIndex;

    qint64 end() const { return fileSize + buffer.size(); }

    quint32 name(const QString &s)
    {
        auto it = nameIndex.constFind(s);
        if (it != nameIndex.constEnd())
            return *it;
        names << s;
        return nameIndex[s] = quint32(names.size() - 1);
    }
    quint32 font(const ItemFont &f)
    {
        // Few fonts per report, and the last one is the likeliest.
        for (qsizetype i = fonts.size() - 1; i >= 0; --i)
            if (fonts[i] == f)
                return quint32(i);
        fonts << f;
        return quint32(fonts.size() - 1);
    }
    quint32 color(const QColor &c)
    {
        for (qsizetype i = colors.size() - 1; i >= 0; --i)
            if (colors[i] == c)
                return quint32(i);
        colors << c;
        return quint32(colors.size() - 1);
    }
    quint32 image(const QImage &img)
    {
        if (img.isNull())
            return noImage;
        auto it = imageIndex.constFind(img.cacheKey());
        if (it != imageIndex.constEnd())
            return *it;
        images << img;
        return imageIndex[img.cacheKey()] = quint32(images.size() - 1);
    }

    void append(const PreparedPage &page);
    // With keepMarks the page-count marks stay as they were stored.
    PreparedPage read(int index, bool keepMarks = false) const;
    void spill();
};

void PageStore::append(const PreparedPage &page)
{
    // The first page reserves the limit plus one eighth, so the page that takes the buffer past
    // the limit usually fits before spill empties it.
    if (buffer.capacity() == 0)
        buffer.reserve(memoryLimit + memoryLimit / 8);
    // A page starts at the stream's current end, which counts the bytes already in the file.
    start.push_back(end());
    sizes.push_back(page.size);
    put(buffer, quint32(page.m_bands.size()));
    for (const QString &band : page.m_bands)
        put(buffer, name(band));
    put(buffer, quint32(page.items.size()));
    for (const PageItem &item : page.items) {
        quint8 flags = item.wordWrap ? WordWrap : 0;
        // Only flagged items are scanned for marks when read.
        if (item.text.contains(pageCountOpen))
            flags |= PageCount;
        const quint32 fontIndex = font(item.font), colorIndex = color(item.color), itemIndex = name(item.itemName),
                      bandIndex = name(item.bandName), imageIndex = image(item.image);
        // The fixed part is 2 + 2 + 24 + 40 = 68 bytes (the six quint32 being the five indices and
        // the text length), plus 2 per UTF-16 unit: a 5-unit text makes 78 bytes.
        Writer w(buffer, qsizetype(2 * sizeof(quint8) + sizeof(quint16) + 6 * sizeof(quint32) + 5 * sizeof(double)
                                   + size_t(item.text.size()) * sizeof(char16_t)));
        w.put(quint8(item.kind));
        w.put(flags);
        w.put(quint16(item.alignment));
        w.put(fontIndex);
        w.put(colorIndex);
        w.put(itemIndex);
        w.put(bandIndex);
        w.put(imageIndex);
        w.put(item.penWidth);
        w.put(item.rect.x());
        w.put(item.rect.y());
        w.put(item.rect.width());
        w.put(item.rect.height());
        w.putText(item.text);
    }
    // Spilling only after a whole page keeps each page wholly in the file or wholly in the buffer,
    // which read relies on.
    if (buffer.size() > memoryLimit)
        spill();
}

void PageStore::spill()
{
    if (!file) {
        // Created once; later spills append at fileSize.
        file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("nuvrapaginas-XXXXXX")));
        if (!file->open())
            throw ReportError(QStringLiteral("No se puede crear el fichero temporal de las páginas del informe en \"%1\"")
                                  .arg(QDir::toNativeSeparators(QDir::tempPath())));
    }
    if (!file->seek(fileSize) || file->write(buffer) != buffer.size())
        throw ReportError(QStringLiteral("No se pudieron guardar las páginas del informe en \"%1\": el disco "
                                         "puede estar lleno")
                              .arg(QDir::toNativeSeparators(file->fileName())));
    fileSize += buffer.size();
    buffer.resize(0); // keeps its room for the pages to come
}

PreparedPage PageStore::read(int index, bool keepMarks) const
{
    const qint64 from = start[size_t(index)];
    const qint64 to = size_t(index) + 1 < start.size() ? start[size_t(index) + 1] : end();
    QByteArray fromFile;
    const char *bytes = nullptr;
    if (from >= fileSize) {
        // The page is wholly in the buffer, so bytes points into it directly.
        bytes = buffer.constData() + (from - fileSize);
    } else {
        // A failed seek or a short read raises ReportError.
        if (!file->seek(from) || (fromFile = file->read(to - from)).size() != to - from)
            throw ReportError(QStringLiteral("No se pudieron leer las páginas del informe de \"%1\"")
                                  .arg(QDir::toNativeSeparators(file->fileName())));
        bytes = fromFile.constData();
    }
    Reader in{bytes};
    PreparedPage page;
    page.size = sizes[size_t(index)];
    const auto bands = in.get<quint32>();
    page.m_bands.reserve(bands);
    for (quint32 b = 0; b < bands; ++b)
        page.m_bands << names[in.get<quint32>()];
    const auto items = in.get<quint32>();
    page.items.resize(items);
    for (PageItem &item : page.items) {
        item.kind = PageItem::Kind(in.get<quint8>());
        const auto flags = in.get<quint8>();
        item.wordWrap = flags & WordWrap;
        item.alignment = Qt::Alignment(in.get<quint16>());
        item.font = fonts[in.get<quint32>()];
        item.color = colors[in.get<quint32>()];
        item.itemName = names[in.get<quint32>()];
        item.bandName = names[in.get<quint32>()];
        if (const auto img = in.get<quint32>(); img != noImage)
            item.image = images[img];
        item.penWidth = in.get<double>();
        const auto x = in.get<double>();
        const auto y = in.get<double>();
        const auto w = in.get<double>();
        const auto h = in.get<double>();
        item.rect = QRectF(x, y, w, h);
        item.text = in.text();
        // The total is the number of pages in the store when the page is read, so a page read
        // before later pages are appended shows the count so far.
        if ((flags & PageCount) && !keepMarks)
            replacePageCount(item.text, int(start.size()));
    }
    return page;
}

// Copies of PreparedPages share one store through d.
PreparedPages::PreparedPages() : d(std::make_shared<PageStore>()) {}

int PreparedPages::size() const
{
    return int(d->start.size());
}

PreparedPage PreparedPages::at(int index) const
{
    Q_ASSERT(index >= 0 && index < size());
    return d->read(index);
}

QSizeF PreparedPages::pageSize(int index) const
{
    return d->sizes[size_t(index)];
}

void PreparedPages::append(const PreparedPage &page)
{
    // A shared store is copied by re-reading each page with its marks kept, so the new store
    // builds its own tables and its counts follow its own total.
    if (d.use_count() > 1) {
        // Shared with a copy: this one goes on with pages of its own.
        auto own = std::make_shared<PageStore>();
        for (int i = 0; i < size(); ++i)
            own->append(d->read(i, true));
        d = own;
    }
    d->append(page);
}

QStringList PreparedPage::texts() const
{
    QStringList out;
    for (const PageItem &i : items)
        if (i.kind == PageItem::Text)
            out << i.text;
    return out;
}

QStringList PreparedPage::textsOf(const QString &itemName) const
{
    QStringList out;
    for (const PageItem &i : items)
        if (i.kind == PageItem::Text && i.itemName.compare(itemName, Qt::CaseInsensitive) == 0)
            out << i.text;
    return out;
}

QStringList PreparedReport::texts() const
{
    QStringList out;
    for (const PreparedPage &p : pages)
        out << p.texts();
    return out;
}

QStringList PreparedReport::textsOf(const QString &itemName) const
{
    QStringList out;
    for (const PreparedPage &p : pages)
        out << p.textsOf(itemName);
    return out;
}

QStringList PreparedReport::bandsPrinted() const
{
    QStringList out;
    for (const PreparedPage &p : pages)
        out << p.bandsPrinted();
    return out;
}
