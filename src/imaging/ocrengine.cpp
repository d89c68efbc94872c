// Recognition through Tesseract.
#include "ocrengine.h"

#include "imageerror.h"

#include <QRegularExpression>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <dlfcn.h>

namespace {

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

} // namespace

OcrEngine::OcrEngine(const QString &dataPath)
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
    const QImage grey = image.image().copy(part).convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        throw std::bad_alloc();
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api->SetSourceResolution(image.xDpi() >= 70 ? int(image.xDpi()) : 300);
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
    QStringList lines;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (QString line : QString::fromUtf8(text.get()).split(QLatin1Char('\n'))) {
        line = line.replace(spaces, QStringLiteral(" ")).trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    reportProgress(progress, 100);
    return lines;
}
