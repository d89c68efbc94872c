// Recognition through Tesseract.
#include "ocrengine.h"

#include "imageerror.h"

#include <QRegularExpression>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

namespace {

bool reportProgress2(tesseract::ETEXT_DESC *monitor, int, int, int, int)
{
    if (auto *progress = static_cast<const ProgressFn *>(monitor->cancel_this); progress && *progress)
        (*progress)(std::clamp<int>(monitor->progress, 0, 99));
    return true;
}

} // namespace

OcrEngine::OcrEngine(const QString &dataPath)
{
    // One thread: Tesseract's parallel loops gain little on a page and spin
    // the other cores of a shared machine; the user's own setting stays.
    if (qEnvironmentVariableIsEmpty("OMP_THREAD_LIMIT"))
        qputenv("OMP_THREAD_LIMIT", "1");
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
