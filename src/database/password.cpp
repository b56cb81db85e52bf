/*
 * Hashes the bytes through a view, without copying them; 32 digest bytes become 64 characters,
 * even for an empty password.
 */
#include "database/password.h"

#include <QByteArray>
#include <QCryptographicHash>

std::string hash_password(std::string_view password) {
  const QByteArray digest = QCryptographicHash::hash(
      QByteArrayView(password.data(), static_cast<qsizetype>(password.size())),
      QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}
