/*
 * Helpers for the report tests: company parameters, a check of whether another connection could
 * write the company now, and child runs of this same test program that act as another workstation.
 * OtroPuestoSinParar passes the child the company folder, statement and stop file through
 * environment variables. empieza returns once the child has changed the table; para writes the
 * stop file and reads the write count from the child's output. The destructor calls para while the
 * child still runs.
 */
#include "informesfixture.h"

#include "shell/datos.h"
#include "shell/globales.h"

#include "engine/database.h"
#include "engine/table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <sqlite3.h>

namespace informestest {

void InformesTest::parametros()
{
    fila(dm1->params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"CLIENTE", 1}, {"Decimalesp", 2}, {"Decimalest", 2}});
    dm1->decimales();
}

bool otroescribe()
{
    sqlite3 *otra = nullptr;
    sqlite3_open_v2(dm1->alb->database().filePath().toUtf8().constData(), &otra, SQLITE_OPEN_READWRITE, nullptr);
    // BEGIN EXCLUSIVE fails while another connection holds a lock on the file, so success means
    // the company is free; the rollback releases it at once.
    const int rc = sqlite3_exec(otra, "BEGIN EXCLUSIVE; ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(otra);
    return rc == SQLITE_OK;
}

void arrancaotropuesto(QProcess &hijo, const QString &programa, const QString &prueba)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NUVRA_VISTA_PROGRAMA", programa);
    hijo.setProcessEnvironment(env);
    // The child runs only the named test of this program, selected by the gtest filter.
    hijo.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=VistaPreviaOtroPuesto." + prueba});
}

void OtroPuestoSinParar::empieza(const QString &programa, const QString &sql, const QString &tabla,
                                 const QString &parada)
{
    m_parada = parada;
    QFile::remove(parada);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NUVRA_LECTURA_PROGRAMA", programa);
    env.insert("NUVRA_LECTURA_MUEVE", sql);
    env.insert("NUVRA_LECTURA_PARAR", parada);
    m_proceso.setProcessEnvironment(env);
    engine::Database &empresa = dm1->alb->database();
    // The version is taken before start so any write by the child shows as a change.
    const qint64 antes = empresa.tableVersion(tabla);
    m_proceso.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LecturaOtroPuesto.EscribeSinParar"});
    ASSERT_TRUE(m_proceso.waitForStarted(60000));
    QElapsedTimer reloj;
    reloj.start();
    // Polls for up to a minute, so the test goes on only after the child has written at least
    // once.
    while (empresa.tableVersion(tabla) == antes && reloj.elapsed() < 60000)
        QThread::msleep(5);
    ASSERT_NE(empresa.tableVersion(tabla), antes);
}

int OtroPuestoSinParar::para()
{
    QFile f(m_parada);
    // The empty file is the signal the child polls for to stop.
    f.open(QIODevice::WriteOnly);
    f.close();
    EXPECT_TRUE(m_proceso.waitForFinished(60000));
    const QString salida = QString::fromUtf8(m_proceso.readAllStandardOutput());
    EXPECT_EQ(m_proceso.exitCode(), 0) << salida.toStdString() << m_proceso.readAllStandardError().toStdString();
    const qsizetype en = salida.indexOf("escrito ");
    // The number follows the 8 characters of "escrito "; output "escrito 42" gives 42, and no such
    // line gives 0.
    return en < 0 ? 0 : salida.mid(en + 8).section(u'\n', 0, 0).toInt();
}

OtroPuestoSinParar::~OtroPuestoSinParar()
{
    if (m_proceso.state() == QProcess::NotRunning)
        return;
    para();
}

} // namespace informestest
