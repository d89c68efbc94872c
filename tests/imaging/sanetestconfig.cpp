#include "sanetestconfig.h"

#include "imaging/scanner.h"
#include "testsupport.h"

#include <QTemporaryDir>

SaneTestConfig::SaneTestConfig(const QByteArray &extraOptions, bool withBackend)
{
    static QTemporaryDir folder;
    ScanDevice::setProgram(QStringLiteral(NUVRALENS_SCAN_PATH));
    // No trailing colon: the system's configuration (every real backend) stays out.
    qputenv("SANE_CONFIG_DIR", folder.path().toLocal8Bit());
    testsupport::writeFile(folder.filePath("dll.conf"), withBackend ? "test\n" : "\n");
    // One device, a page of 80 x 100 mm, white unless told otherwise. The
    // device offers its select fd, which a scan stopped before its first data
    // waits on (see the scanner program).
    testsupport::writeFile(folder.filePath("test.conf"),
                           "number_of_devices 1\n"
                           "mode Gray\n"
                           "depth 8\n"
                           "resolution 50.0\n"
                           "test-picture \"Solid white\"\n"
                           "br_x 80.0\n"
                           "br_y 100.0\n"
                           "select-fd true\n"
                               + extraOptions + "\n");
}
