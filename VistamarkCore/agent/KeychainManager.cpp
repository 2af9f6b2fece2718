/*
 * Forwards reads, writes and removals to a shared secret store under one fixed service name;
 * nothing is cached here.
 */
#include "agent/KeychainManager.h"

#include "platform/SecretStore.h"

namespace vm {

// `store` must not be null: set, get and remove call through it directly.
KeychainManager::KeychainManager(QString service, std::shared_ptr<SecretStore> store)
    : service_(std::move(service)), store_(std::move(store)) {}

bool KeychainManager::set(const QString& value, const QString& key) {
  return store_->write(service_, key, value);
}

std::optional<QString> KeychainManager::get(const QString& key) const {
  std::optional<QString> value = store_->read(service_, key);
  if (!value || value->isEmpty()) return std::nullopt;
  return value;
}

bool KeychainManager::remove(const QString& key) { return store_->remove(service_, key); }

}  // namespace vm
