// Internals of the CD writer that its tests reach: the copy of an image
// source into an image file.
#pragma once

#include <QString>

#include <atomic>
#include <functional>

namespace burn {
struct burn_source;
}

// Writes every byte source announces (its get_size) into fileName, through a
// work file beside it that takes the name only once the whole image is on
// disk. Each read asks for no more than what is still missing, so a source
// that gives its last part only when asked for exactly that part (libisofs)
// is read to the end. A source that ends early or fails, a write that fails,
// or stop() giving a reason to stop, leave no work file and fileName as it
// was. Returns the error text in Spanish (the reason to stop when stopped),
// empty on success; written follows the bytes written.
QString writeImageFile(burn::burn_source *source, const QString &fileName, std::atomic<qint64> &written,
                       const std::function<QString()> &stop);
