// Internals of the CD writer that its tests reach: the copy of an image
// source into an image file, and a look at each file of a layout as its
// bytes go into an image or onto a disc.
#pragma once

#include <QString>

#include <atomic>
#include <functional>

namespace burn {
struct burn_source;
}

// Writes every byte source announces (its get_size) into fileName, through a
// work file "<fileName>.parcial" beside it, locked while it is written, that
// takes the name only once the whole image is on disk and complete (when
// given) found nothing wrong. The work files that writers ended by force
// (killed, a power cut) left in that folder go first: a "*.parcial" of this
// user, held by no writer, that holds the start of an image; another
// writer's work file of the same name refuses the write. Each read asks for
// no more than what is still missing, so a source that gives its last part only when asked for exactly that part (libisofs)
// is read to the end. A source that ends early or fails, a write that fails,
// or stop() giving a reason to stop, leave no work file and fileName as it
// was. Returns the error text in Spanish (the reason to stop when stopped),
// empty on success; written follows the bytes written.
QString writeImageFile(burn::burn_source *source, const QString &fileName, std::atomic<qint64> &written,
                       const std::function<QString()> &stop, const std::function<QString()> &complete = {});

// Called on the image writer's thread just before a file of the layout is
// opened for an image or a disc (bytesRead -1), and after each part of it was
// read, with the file's name and the bytes read of it so far; empty: nothing
// is called.
void setLayoutReadHook(std::function<void(const QString &file, qint64 bytesRead)> hook);
