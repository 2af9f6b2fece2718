/*
 * Decides through up to three blocking D-Bus calls, each needing the answer of the one before:
 * whether the secrets name has an owner, which collection the "default" alias points to, and
 * whether that collection is locked. A failed call or an unusable reply at any step gives false,
 * so true means an explicit "not locked" was received.
 */
#include "platform/keychain/SecretServiceGate.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace vm::SecretServiceGate {
namespace {

const char kService[] = "org.freedesktop.secrets";

// One call that never starts a service; an error or no reply in time gives an empty list.
QList<QVariant> callWithin(const QDBusConnection& bus, QDBusMessage message, std::chrono::milliseconds bound) {
  // Still needed after the owner check, because the daemon may exit between two calls.
  message.setAutoStartService(false);
  // The bound applies to each call, not to the sequence: with 3 s, three slow replies can take
  // nearly 9 s.
  QDBusMessage reply = bus.call(message, QDBus::Block, int(bound.count()));
  if (reply.type() != QDBusMessage::ReplyMessage) return {};
  return reply.arguments();
}

}  // namespace

bool defaultCollectionUnlocked(const QDBusConnection& bus, std::chrono::milliseconds bound) {
  if (!bus.isConnected()) return false;

  QDBusMessage hasOwner = QDBusMessage::createMethodCall(
      "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner");
  hasOwner << QString::fromLatin1(kService);
  QList<QVariant> owned = callWithin(bus, hasOwner, bound);
  if (owned.isEmpty() || !owned.first().toBool()) return false;

  QDBusMessage readAlias = QDBusMessage::createMethodCall(
      kService, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias");
  readAlias << QStringLiteral("default");
  QList<QVariant> alias = callWithin(bus, readAlias, bound);
  if (alias.isEmpty()) return false;
  const QString collection = alias.first().value<QDBusObjectPath>().path();
  if (collection.isEmpty() || collection == QLatin1String("/")) return false;  // no default keyring

  QDBusMessage locked = QDBusMessage::createMethodCall(kService, collection, "org.freedesktop.DBus.Properties", "Get");
  locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
  QList<QVariant> value = callWithin(bus, locked, bound);
  if (value.isEmpty()) return false;
  // Properties.Get wraps its result in a D-Bus variant, which has to be unwrapped before the type
  // is tested.
  const QVariant flag = value.first().value<QDBusVariant>().variant();
  // Without the type check, an invalid value would convert to false and pass for unlocked.
  return flag.typeId() == QMetaType::Bool && !flag.toBool();
}

}  // namespace vm::SecretServiceGate
