/*
 * Turns the endpoint record into JSON text and back. Writing replaces invalid UTF-8 instead of
 * throwing, while reading looks up each of the six keys, checks its type and range, and gives up
 * the whole record on one miss. Keys beyond the six are ignored.
 */
#include "core/MCPEndpointInfo.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace vm {

using nlohmann::json;

QByteArray MCPEndpointInfo::encoded() const {
  // nlohmann::json keeps object keys sorted.
  json record{{"url", url.toStdString()},         {"port", port},
              {"token", token.toStdString()},     {"pid", pid},
              {"version", version.toStdString()}, {"startedAt", startedAt.toStdString()}};
  return QByteArray::fromStdString(record.dump(2, ' ', false, json::error_handler_t::replace));
}

std::optional<MCPEndpointInfo> MCPEndpointInfo::decoded(const QByteArray& bytes) {
  // With exceptions off, malformed text gives a discarded value. That is not an object, so the
  // next test turns it away together with arrays and bare numbers.
  json record = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  if (!record.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<QString> {
    auto found = record.find(key);
    if (found == record.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
  };
  auto integer = [&](const char* key, long long low, long long high) -> std::optional<long long> {
    auto found = record.find(key);
    if (found == record.end() || !found->is_number_integer()) return std::nullopt;
    // The parser stores non-negative integers as unsigned, so they are compared before any signed
    // conversion: 18446744073709551615 read as long long would become -1 and pass. The low bound
    // needs no test here because both callers pass a negative one.
    if (found->is_number_unsigned()) {
      uint64_t value = found->get<uint64_t>();
      if (value > uint64_t(high)) return std::nullopt;
      return (long long)value;
    }
    long long value = found->get<long long>();
    if (value < low || value > high) return std::nullopt;
    return value;
  };
  auto url = text("url");
  auto port = integer("port", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  auto token = text("token");
  auto pid = integer("pid", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  auto version = text("version");
  auto startedAt = text("startedAt");
  if (!url || !port || !token || !pid || !version || !startedAt) return std::nullopt;
  return MCPEndpointInfo{*url, int(*port), *token, int32_t(*pid), *version, *startedAt};
}

}  // namespace vm
