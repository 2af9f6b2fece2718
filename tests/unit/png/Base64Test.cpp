// The reply's base64 is encoded in pieces on several threads: every length (each padding case,
// lengths on and around the piece boundaries) must give exactly the standard encoding.
#include <gtest/gtest.h>

#include <QByteArray>

#include "core/Base64.h"

namespace {

QByteArray bytesOfLength(qsizetype length) {
  QByteArray bytes(length, Qt::Uninitialized);
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = char(state >> 24);
  }
  return bytes;
}

TEST(Base64, MatchesTheStandardEncodingForEveryLength) {
  EXPECT_EQ(vm::toBase64(QByteArray()), "");
  EXPECT_EQ(vm::toBase64("M"), "TQ==");
  EXPECT_EQ(vm::toBase64("Ma"), "TWE=");
  EXPECT_EQ(vm::toBase64("Man"), "TWFu");
  EXPECT_EQ(vm::toBase64(QByteArray("\xff\xfe\xfd\x00", 4)), "//79AA==");
  constexpr qsizetype kPiece = 3 * 32 * 1024;
  for (qsizetype length : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(100), kPiece - 1, kPiece, kPiece + 1,
                           kPiece + 2, 3 * kPiece, 5 * kPiece + 2, qsizetype(700 * 1024)}) {
    const QByteArray bytes = bytesOfLength(length);
    EXPECT_EQ(vm::toBase64(bytes), bytes.toBase64().toStdString()) << length << " bytes";
  }
}

}  // namespace
