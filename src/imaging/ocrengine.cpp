// Recognition through Tesseract.
#include "ocrengine.h"

#include "imageerror.h"

#include <QFile>
#include <QRegularExpression>
#include <QTransform>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <dlfcn.h>

namespace {

// Below this the orientation found is a guess: the page is read as it is.
constexpr float minimumOrientationConfidence = 2.0f;

bool reportProgress2(tesseract::ETEXT_DESC *monitor, int, int, int, int)
{
    if (auto *progress = static_cast<const ProgressFn *>(monitor->cancel_this); progress && *progress)
        (*progress)(std::clamp<int>(monitor->progress, 0, 99));
    return true;
}

// Tesseract's parallel loops (OpenMP) ask for a fixed number of threads,
// whose busy waiting makes a page take minutes on a loaded machine. With
// dynamic adjustment the OpenMP runtime gives fewer threads while the
// machine is busy. The runtime is looked up, not linked: without it there
// is nothing to adjust.
void allowFewerThreads()
{
    using SetInt = void (*)(int);
    static const auto setDynamic = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_dynamic"));
    if (setDynamic)
        setDynamic(1);
}

// The page turned the right way up: the orientation data (osd) gives the
// page's clockwise turn, read the way the engine's own layout analysis
// reads it; a page it cannot judge (too little text) stays as it is.
QImage upright(const QImage &grey, const QByteArray &dataPath, int dpi)
{
    tesseract::TessBaseAPI osd;
    if (osd.Init(dataPath.isEmpty() ? nullptr : dataPath.constData(), "osd", tesseract::OEM_TESSERACT_ONLY) != 0)
        return grey;
    osd.SetPageSegMode(tesseract::PSM_OSD_ONLY);
    osd.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    osd.SetSourceResolution(dpi);
    int degrees = 0;
    float confidence = 0;
    const char *script = nullptr;
    float scriptConfidence = 0;
    const bool found = osd.DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    osd.End();
    if (!found || degrees == 0 || confidence < minimumOrientationConfidence)
        return grey;
    return grey.transformed(QTransform().rotate(-degrees));
}

} // namespace

OcrEngine::OcrEngine(const QString &dataPath)
    : dataFolder(QFile::encodeName(dataPath))
{
    allowFewerThreads();
    api = std::make_unique<tesseract::TessBaseAPI>();
    const QByteArray path = QFile::encodeName(dataPath);
    if (api->Init(dataPath.isEmpty() ? nullptr : path.constData(), "spa", tesseract::OEM_LSTM_ONLY) != 0) {
        api.reset();
        throw ImageError(QStringLiteral("No se puede iniciar el reconocimiento de texto: faltan Tesseract o sus "
                                        "datos del idioma español (paquete tesseract-ocr-spa)"));
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
}

OcrEngine::~OcrEngine()
{
    if (api)
        api->End();
}

QStringList OcrEngine::recognise(const Graphic &image, const ProgressFn &progress)
{
    if (image.isEmpty())
        return {};
    return recognise(image, QRect(QPoint(0, 0), image.image().size()), progress);
}

QStringList OcrEngine::recognise(const Graphic &image, const QRect &area, const ProgressFn &progress)
{
    const QRect part = area.intersected(QRect(QPoint(0, 0), image.image().size()));
    if (part.isEmpty())
        return {};
    reportProgress(progress, 0);
    QImage grey = image.image().copy(part).convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        throw std::bad_alloc();
    const int dpi = image.xDpi() >= 70 ? int(image.xDpi()) : 300;
    grey = upright(grey, dataFolder, dpi);
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api->SetSourceResolution(dpi);
    allowFewerThreads(); // for this thread's parallel regions
    tesseract::ETEXT_DESC monitor;
    monitor.progress_callback2 = &reportProgress2;
    monitor.cancel_this = const_cast<ProgressFn *>(&progress);
    if (api->Recognize(&monitor) != 0) {
        api->Clear();
        throw ImageError(QStringLiteral("El reconocimiento de texto de la imagen ha fallado"));
    }
    const std::unique_ptr<char[]> text(api->GetUTF8Text());
    api->Clear();
    if (!text)
        throw ImageError(QStringLiteral("El reconocimiento de texto de la imagen ha fallado"));
    // The engine ends each block with an empty line: one is kept between
    // blocks, none before the first or after the last.
    QStringList lines;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (QString line : QString::fromUtf8(text.get()).split(QLatin1Char('\n'))) {
        line = line.replace(spaces, QStringLiteral(" ")).trimmed();
        if (!line.isEmpty() || (!lines.isEmpty() && !lines.last().isEmpty()))
            lines << line;
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    reportProgress(progress, 100);
    return lines;
}
