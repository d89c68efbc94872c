// A SANE configuration for one test: only the "test" backend, with the
// options given, read by every scanner program started afterwards (the one of
// this build). Every test of the binary shares one folder and rewrites its
// files.
#pragma once

#include <QByteArray>

class SaneTestConfig {
public:
    // extraOptions are lines of test.conf ("test-picture \"Solid black\"");
    // withBackend false writes a dll.conf that loads no backend at all.
    explicit SaneTestConfig(const QByteArray &extraOptions = {}, bool withBackend = true);
};
