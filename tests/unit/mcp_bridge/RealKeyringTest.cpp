// The token in a real Secret Service keyring (gnome-keyring), and what the store does when no
// keyring answers. Registered to run under its own D-Bus session with an unlocked keyring
// (scripts/with-keyring); skipped anywhere else.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>

#include "agent/MCPEndpoint.h"
#include "platform/keychain/QtKeychainSecretStore.h"

namespace {

using vm::KeychainManager;
using vm::MCPEndpoint;
using vm::QtKeychainSecretStore;

bool underTestKeyring() { return qEnvironmentVariable("GLIMMERPAD_TEST_KEYRING") == "unlocked"; }
bool withoutKeyring() { return qEnvironmentVariable("GLIMMERPAD_TEST_KEYRING") == "none"; }

TEST(RealKeyring, KeepsTheTokenAcrossStarts) {
  if (!underTestKeyring()) GTEST_SKIP() << "needs an unlocked gnome-keyring (scripts/with-keyring)";
  auto store = std::make_shared<QtKeychainSecretStore>();
  const QString service = QStringLiteral("glimmerpad-test-%1").arg(::getpid());
  ASSERT_TRUE(store->remove(service, "mcpHttpToken")) << "removing what is not there succeeds";

  const QString first = MCPEndpoint(KeychainManager(service, store), "/nonexistent/e.json").token();
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(first).hasMatch());
  EXPECT_EQ(store->read(service, "mcpHttpToken"), first);
  EXPECT_EQ(MCPEndpoint(KeychainManager(service, store), "/nonexistent/e.json").token(), first);

  EXPECT_TRUE(store->write(service, "other", "x y"));
  EXPECT_EQ(store->read(service, "other"), "x y");
  EXPECT_TRUE(store->remove(service, "other"));
  EXPECT_EQ(store->read(service, "other"), std::nullopt);
  store->remove(service, "mcpHttpToken");
}

TEST(RealKeyring, NoKeyringAnswersWithinTheBound) {
  if (!withoutKeyring()) GTEST_SKIP() << "needs a D-Bus session without a Secret Service";
  auto store = std::make_shared<QtKeychainSecretStore>(std::chrono::seconds(3));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(store->write("glimmerpad-test", "mcpHttpToken", "secret"));
  EXPECT_EQ(store->read("glimmerpad-test", "mcpHttpToken"), std::nullopt);
  // Two calls of D-Bus's own 25 s time-out would take 50 s; the store's bound ends each in 3.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

  MCPEndpoint endpoint(KeychainManager("glimmerpad-test", store), "/nonexistent/e.json");
  const QString token = endpoint.token();
  EXPECT_EQ(token.size(), 64) << "a token for this run only";
  EXPECT_EQ(endpoint.token(), token);
}

}  // namespace
