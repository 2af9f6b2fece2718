#pragma once
// A secret store in memory that can be told to refuse writes or to have nothing readable.
#include <QString>

#include <map>
#include <mutex>
#include <utility>

#include "platform/SecretStore.h"

namespace vm {

class FakeSecretStore : public SecretStore {
 public:
  std::optional<QString> read(const QString& service, const QString& account) override {
    std::lock_guard lock(mutex_);
    ++reads;
    if (locked) return std::nullopt;
    auto found = items.find({service, account});
    if (found == items.end()) return std::nullopt;
    return found->second;
  }
  bool write(const QString& service, const QString& account, const QString& secret) override {
    std::lock_guard lock(mutex_);
    ++writes;
    if (locked || refusesWrites) return false;
    items[{service, account}] = secret;
    return true;
  }
  bool remove(const QString& service, const QString& account) override {
    std::lock_guard lock(mutex_);
    if (locked) return false;
    items.erase({service, account});
    return true;
  }

  static std::shared_ptr<FakeSecretStore> install() {
    auto store = std::make_shared<FakeSecretStore>();
    SecretStore::setShared(store);
    return store;
  }

  std::map<std::pair<QString, QString>, QString> items;
  bool locked = false;         // nothing readable, nothing writable (a locked keyring)
  bool refusesWrites = false;  // readable, but keeps nothing new
  int reads = 0;
  int writes = 0;

 private:
  std::mutex mutex_;
};

}  // namespace vm
