// Fixture of the backup utility's window tests: a temporary program folder,
// a temporary settings folder, scripted dialogs and an in-memory keyring.
#pragma once

#include "backup/secretstore.h"
#include "forms/scripteduiservices.h"

#include "testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <functional>

// A keyring kept in memory; available can be turned off to act as a desktop without one.
class MemorySecretStore : public SecretStore {
public:
    explicit MemorySecretStore(QMap<QString, QString> *secrets, bool available = true)
        : secrets(secrets), available(available)
    {
    }
    std::optional<QString> read(const QString &key) override
    {
        if (!available || !secrets->contains(key))
            return std::nullopt;
        return secrets->value(key);
    }
    bool write(const QString &key, const QString &secret) override
    {
        if (!available)
            return false;
        secrets->insert(key, secret);
        return true;
    }

private:
    QMap<QString, QString> *secrets;
    bool available;
};

// Triggers the item of the window's menu titulo.
inline void elegirMenu(QMainWindow &w, const QString &titulo, const QString &item)
{
    for (QAction *m : w.menuBar()->actions())
        if (m->text() == titulo)
            for (QAction *a : m->menu()->actions())
                if (a->text() == item) {
                    a->trigger();
                    return;
                }
    ADD_FAILURE() << "no menu item " << item.toStdString();
}

class BackupWindowTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // A program folder as a fresh install has it: the shared data
        // folder only; the programs make their work folders themselves.
        home = path(QStringLiteral("programa"));
        QDir().mkpath(home + QStringLiteral("/db"));
        oldHome = qgetenv("NUVRARENT_HOME");
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("NUVRARENT_HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
        ui = &ScriptedUiServices::install();
        ui->setFailureHandler([](const QString &f) { ADD_FAILURE() << f.toStdString(); });
        setSecretStore(std::make_unique<MemorySecretStore>(&secrets));
    }
    void TearDown() override
    {
        setSecretStore(nullptr);
        setUiServices(nullptr);
        qputenv("NUVRARENT_HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    // Runs action on the next modal dialog of type T once it is shown.
    template <typename T>
    void onDialog(std::function<void(T *)> action)
    {
        auto *timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, action] {
            if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                action(d);
            }
        });
        timer->start();
    }

    QString home;
    QByteArray oldHome;
    QByteArray oldConfig;
    ScriptedUiServices *ui = nullptr;
    QMap<QString, QString> secrets;
};
