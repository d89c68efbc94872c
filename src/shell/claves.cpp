/*
 * Hashes and checks user passwords with PBKDF2-HMAC-SHA256 from OpenSSL. cifrarclave draws a fresh
 * 16-byte salt and joins the prefix, iteration count, salt and 32-byte hash with "$".
 * compruebaclave parses that form, derives again with the stored salt and count, and compares in
 * constant time. Both go through derivar, which throws NuvraError when OpenSSL fails.
 */
#include "claves.h"

#include "common/errores.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr int Iteraciones = 100000;
constexpr int LargoSal = 16;
constexpr int LargoHash = 32;
const QString Prefijo = QStringLiteral("pbkdf2-sha256");

QByteArray derivar(const QString &clave, const QByteArray &sal, int iteraciones)
{
    // The password is hashed as UTF-8 bytes, so the comparison is case-sensitive and exact.
    const QByteArray texto = clave.toUtf8();
    QByteArray hash(LargoHash, '\0');
    if (PKCS5_PBKDF2_HMAC(texto.constData(), int(texto.size()),
                          reinterpret_cast<const unsigned char *>(sal.constData()), int(sal.size()),
                          iteraciones, EVP_sha256(), LargoHash,
                          reinterpret_cast<unsigned char *>(hash.data()))
        != 1)
        throw NuvraError(QStringLiteral("No se ha podido cifrar la clave"));
    return hash;
}

} // namespace

QString cifrarclave(const QString &clave)
{
    QByteArray sal(LargoSal, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(sal.data()), LargoSal) != 1)
        throw NuvraError(QStringLiteral("No se ha podido cifrar la clave"));
    const QByteArray hash = derivar(clave, sal, Iteraciones);
    return QStringList{Prefijo, QString::number(Iteraciones), QString::fromLatin1(sal.toBase64()),
                       QString::fromLatin1(hash.toBase64())}
        .join(QLatin1Char('$'));
}

bool compruebaclave(const QString &clave, const QString &almacenada)
{
    const QStringList partes = almacenada.split(QLatin1Char('$'));
    if (partes.size() != 4 || partes.at(0) != Prefijo)
        return false;
    bool ok = false;
    const int iteraciones = partes.at(1).toInt(&ok);
    // Counts outside 1 to 10,000,000 are refused rather than derived, which bounds the work a
    // stored text can demand.
    if (!ok || iteraciones < 1 || iteraciones > 10000000)
        return false;
    const QByteArray sal = QByteArray::fromBase64(partes.at(2).toLatin1());
    const QByteArray esperado = QByteArray::fromBase64(partes.at(3).toLatin1());
    // The salt length is not fixed, but the hash must decode to exactly 32 bytes for the
    // comparison below.
    if (sal.isEmpty() || esperado.size() != LargoHash)
        return false;
    const QByteArray hash = derivar(clave, sal, iteraciones);
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(hash.constData(), esperado.constData(), LargoHash) == 0;
}
