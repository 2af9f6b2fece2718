#pragma once
// The Secret Service keyring through QtKeychain. Each call runs its job to completion on the
// calling thread (a local event loop) within `bound`; there is never a plaintext fallback.
// A job runs only when the keyring can answer without asking the person anything (see
// SecretServiceGate); otherwise reads find nothing and writes fail, and one line is logged.
#include <chrono>
#include <functional>

#include "platform/SecretStore.h"

namespace vm {

class QtKeychainSecretStore : public SecretStore {
 public:
  // `usable` says whether the keyring may be asked now; by default the session bus is checked.
  explicit QtKeychainSecretStore(std::chrono::milliseconds bound = std::chrono::seconds(3),
                                 std::function<bool()> usable = {});
  std::optional<QString> read(const QString& service, const QString& account) override;
  bool write(const QString& service, const QString& account, const QString& secret) override;
  bool remove(const QString& service, const QString& account) override;

 private:
  bool usable();

  std::chrono::milliseconds bound_;
  std::function<bool()> usable_;
};

}  // namespace vm
