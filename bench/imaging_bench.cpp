// Speed of the image utility's heavy steps against a plain baseline: OCR of
// a rendered A4 page against the tesseract command on the same file,
// rotations of a 300 dpi A4 page against QImage's own transform, and tiny
// metafiles whose frame asks for gigapixels against painting their picture
// at the size they are drawn at.
#include "common/metafile.h"
#include "imaging/graphic.h"
#include "imaging/imageregistry.h"
#include "imaging/imagetransforms.h"
#include "imaging/ocrengine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTransform>

#include <cstdio>
#include <functional>
#include <sys/resource.h>

#include "metafilesamples.h"

namespace {

// Milliseconds of the best of runs.
double best(int runs, const std::function<void()> &work)
{
    double fastest = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (fastest < 0 || ms < fastest)
            fastest = ms;
    }
    return fastest;
}

void line(const char *what, double ours, double baseline)
{
    std::printf("%-38s %10.1f ms %10.1f ms %8.2f\n", what, ours, baseline, baseline > 0 ? ours / baseline : 0.0);
}

// An A4 page at 300 dpi with 30 lines of 11-point text.
QImage a4Page()
{
    QImage img(2480, 3508, QImage::Format_RGB32);
    img.setDotsPerMeterX(11811);
    img.setDotsPerMeterY(11811);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(11);
    p.setFont(font);
    for (int i = 0; i < 30; ++i)
        p.drawText(250, 300 + i * 100,
                   QStringLiteral("Recibo %1 de marzo, alquiler de vivienda: %2,50 euros")
                       .arg(1000 + i)
                       .arg(400 + i * 7));
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QImage page = a4Page();
    std::printf("%-38s %13s %13s %8s\n", "", "ours", "baseline", "ratio");

    // Each rotation against QImage's own transform of the same pixels: the
    // smooth transform where ours mixes neighbours (true colour at a free
    // angle), the plain one where it copies pixels.
    const Graphic colour(page, ImageFormat::TrueColor);
    const Graphic grey(page, ImageFormat::Gray256);
    const struct {
        const char *name;
        ImageFormat format;
    } formats[] = {
        {"true colour", ImageFormat::TrueColor}, {"256 greys", ImageFormat::Gray256},
        {"256 colours", ImageFormat::Color256},  {"16 colours", ImageFormat::Color16},
        {"black and white", ImageFormat::BlackWhite},
    };
    for (const auto &f : formats) {
        const Graphic image = f.format == ImageFormat::TrueColor ? colour : Graphic(page, f.format);
        const QImage pixels = image.image();
        for (const double degrees : {90.0, 45.0}) {
            const QString what = QStringLiteral("rotate %1, A4 300 dpi %2").arg(degrees).arg(QLatin1String(f.name));
            const bool smooth = f.format == ImageFormat::TrueColor && degrees != 90;
            line(qPrintable(what), best(3, [&] { imageops::rotated(image, degrees); }), best(3, [&] {
                     (void)pixels.transformed(QTransform().rotate(degrees),
                                              smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
                 }));
        }
    }

    // A red square over the middle of a frame of 16000 x 16000 pixels at 96
    // dpi (as WMF and EMF of a few hundred bytes), against a white picture
    // of the size it is drawn at with the same square painted on it.
    const struct {
        const char *name;
        QByteArray data;
    } metafiles[] = {
        {"WMF 16000 x 16000 px frame", metafilesamples::squareWmf(16000, 16000, 96)},
        {"EMF 16000 x 16000 px frame", metafilesamples::squareEmf(4233, 4233)},
    };
    for (const auto &m : metafiles) {
        QSize drawn;
        const double ours = best(3, [&] { drawn = metafile::render(m.data, QStringLiteral("x"), 96).image.size(); });
        const double baseline = best(3, [&] {
            QImage img(drawn, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter(&img).fillRect(QRect(QPoint(drawn.width() * 3 / 8, drawn.height() * 3 / 8),
                                          QPoint(drawn.width() * 5 / 8, drawn.height() * 5 / 8)),
                                    Qt::red);
        });
        line(qPrintable(QStringLiteral("%1 (%2 bytes)").arg(QLatin1String(m.name)).arg(m.data.size())), ours, baseline);
        std::printf("%-38s %d x %d px\n", "  drawn at", drawn.width(), drawn.height());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-38s %10ld MiB\n", "peak resident set so far", usage.ru_maxrss / 1024);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pagina.png"));
    ImageRegistry::instance().save(file, grey);
    QStringList ours;
    const double ocr = best(1, [&] {
        OcrEngine engine;
        ours = engine.recognise(grey);
    });
    const QString command = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (command.isEmpty()) {
        std::printf("%-38s %10.1f ms %13s\n", "OCR, A4 300 dpi (30 lines)", ocr, "no tesseract");
    } else {
        const double baseline = best(1, [&] {
            QProcess p;
            p.start(command, {file, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("spa")});
            p.waitForFinished(-1);
        });
        line("OCR, A4 300 dpi (30 lines)", ocr, baseline);
    }
    std::printf("lines read: %lld (first: %s)\n", static_cast<long long>(ours.size()),
                ours.isEmpty() ? "" : qPrintable(ours.first()));
    return 0;
}
