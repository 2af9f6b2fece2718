#pragma once
// Base64 (RFC 4648, with padding, no line breaks) of large payloads such as a reply's PNG, written
// straight into the string the JSON reply holds, by the shared workers in pieces.
#include <QByteArray>

#include <string>

namespace vm {

std::string toBase64(const QByteArray& bytes);

}  // namespace vm
