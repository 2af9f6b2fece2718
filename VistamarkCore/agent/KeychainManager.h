#pragma once
// Strings kept in the user's secret store under one service, by account.
#include <QString>

#include <memory>
#include <optional>

namespace vm {

class SecretStore;

class KeychainManager {
 public:
  KeychainManager(QString service, std::shared_ptr<SecretStore> store);

  bool set(const QString& value, const QString& key);
  // Nothing when no value (or an empty one) is stored, or the store cannot be read.
  std::optional<QString> get(const QString& key) const;
  bool remove(const QString& key);

  const QString& service() const { return service_; }

 private:
  QString service_;
  std::shared_ptr<SecretStore> store_;
};

}  // namespace vm
