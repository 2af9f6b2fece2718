#pragma once
// The user's store of small secrets (on the desktop: the Secret Service keyring), by service
// and account. Every call answers within a few seconds: a store that is locked, absent or does
// not answer reads as "not found" and refuses writes.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vm {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored secret, or nothing when there is none or the store cannot be read.
  virtual std::optional<QString> read(const QString& service, const QString& account) = 0;
  // Replaces any stored secret; false when the store did not keep it.
  virtual bool write(const QString& service, const QString& account, const QString& secret) = 0;
  // True when no secret is stored afterwards (including when there was none).
  virtual bool remove(const QString& service, const QString& account) = 0;

  static std::shared_ptr<SecretStore> shared();
  static void setShared(std::shared_ptr<SecretStore> store);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<SecretStore>()> factory);
};

}  // namespace vm
