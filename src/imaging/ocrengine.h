// The OCR engine of the image utility, over Tesseract: started for one
// command with the Spanish language data, it reads the text of an image
// (or of a rectangle of it) into lines, and ends with the command.
#pragma once

#include "graphic.h"
#include "imagecodec.h"

#include <QByteArray>
#include <QRect>
#include <QStringList>

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

class OcrEngine {
public:
    // Starts the engine with the language data in dataPath (empty: the
    // system's own data folder). Raises ImageError when the engine or its
    // Spanish data cannot be loaded.
    explicit OcrEngine(const QString &dataPath = QString());
    ~OcrEngine();
    OcrEngine(const OcrEngine &) = delete;
    OcrEngine &operator=(const OcrEngine &) = delete;

    // The lines of text of image, whitespace normalised, with one empty
    // line between blocks of text; the image goes to the engine as 8-bit
    // grey at its resolution (300 dpi when it has none), turned the right
    // way up when the engine finds it sideways or upside down. Raises
    // ImageError when recognition fails.
    QStringList recognise(const Graphic &image, const ProgressFn &progress = {});
    // The same for the rectangle area of image (image pixels).
    QStringList recognise(const Graphic &image, const QRect &area, const ProgressFn &progress = {});

private:
    QByteArray dataFolder; // the language data's folder, empty: the system's
    std::unique_ptr<tesseract::TessBaseAPI> api;
};
