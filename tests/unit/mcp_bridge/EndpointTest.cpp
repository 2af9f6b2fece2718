// The endpoint record and the bearer token: the token kept in the secret store (or only for
// this run when the store will not keep it), the record file's content, place and mode.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FifoGuard.h"
#include "TestEnvironment.h"
#include "agent/MCPEndpoint.h"
#include "core/StorageManager.h"
#include "platform/fake/FakeSecretStore.h"

namespace {

using vm::FakeSecretStore;
using vm::KeychainManager;
using vm::MCPEndpoint;
using vm::MCPEndpointInfo;

// Service and account together are the key of the token's item. The tests seed and read the fake
// store under this pair, so it has to match the one the endpoint uses.
const QString kService = QStringLiteral("glimmerpad");
const QString kAccount = QStringLiteral("mcpHttpToken");

// Makes a new endpoint over the given store. Calling it twice with one store acts out two runs of
// the application, since only the store is shared between them.
MCPEndpoint endpointWith(const std::shared_ptr<FakeSecretStore>& store) {
  return MCPEndpoint(KeychainManager(kService, store), MCPEndpoint::defaultFilePath());
}

// A token is 64 lowercase hexadecimal digits, the length of 32 bytes written in hex.
bool isTokenShaped(const QString& token) {
  return QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(token).hasMatch();
}

TEST(McpToken, ComesFromTheStoreOrIsMadeAndStored) {
  struct Row {
    const char* name;
    // No value means there is no item; an empty string means there is an item with nothing in it.
    // Both lead to a new token.
    std::optional<QString> stored;
    bool locked;
    bool refusesWrites;
    bool keepsStored;      // the stored token is the one used
    bool storedAfterwards;  // the token used is in the store afterwards
  };
  // The seeded tokens are well formed themselves, so their shape does not tell whether they were
  // used; the two flags do. In the locked row the stored token can be neither used nor replaced,
  // so the run gets one of its own.
  const std::vector<Row> table = {
      {"first start: nothing stored", std::nullopt, false, false, false, true},
      {"later start: reused", QStringLiteral("b").repeated(64), false, false, true, true},
      {"an empty item counts as none", QString(""), false, false, false, true},
      {"locked store", QStringLiteral("c").repeated(64), true, false, false, false},
      {"store that keeps nothing new", std::nullopt, false, true, false, false},
  };
  for (const Row& row : table) {
    auto store = std::make_shared<FakeSecretStore>();
    if (row.stored) store->items[{kService, kAccount}] = *row.stored;
    store->locked = row.locked;
    store->refusesWrites = row.refusesWrites;
    MCPEndpoint endpoint = endpointWith(store);
    const QString token = endpoint.token();
    EXPECT_TRUE(isTokenShaped(token)) << row.name << ": " << token.toStdString();
    // With nothing stored the comparison is against an empty string, which a token of 64 digits
    // never equals, so those rows expect false.
    EXPECT_EQ(token == row.stored.value_or(QString()), row.keepsStored) << row.name;
    // Asked again while the store is still locked or refusing writes, the endpoint has to repeat
    // the token it holds itself.
    EXPECT_EQ(endpoint.token(), token) << row.name << ": one token for the whole run";
    // Unlocked only now, so that the next check sees what the item holds instead of meeting the
    // lock.
    store->locked = false;
    EXPECT_EQ(store->read(kService, kAccount) == token, row.storedAfterwards) << row.name;
  }
}

TEST(McpToken, SurvivesARestartAndIsReplacedOnlyWhenRegenerated) {
  auto store = std::make_shared<FakeSecretStore>();
  // This endpoint is gone at the end of the statement, so the next one can know the token only
  // from the store.
  const QString first = endpointWith(store).token();
  MCPEndpoint restarted = endpointWith(store);
  EXPECT_EQ(restarted.token(), first);
  const QString second = restarted.regenerateToken();
  EXPECT_NE(second, first);
  EXPECT_TRUE(isTokenShaped(second));
  // A third endpoint reads the new token, which shows that regenerating replaced the stored item
  // and not just the value in memory.
  EXPECT_EQ(endpointWith(store).token(), second);
  EXPECT_NE(MCPEndpoint::randomToken(), MCPEndpoint::randomToken());
}

// The port goes into both the address and the port field, so records for different ports differ
// and a test can tell which one it read back.
MCPEndpointInfo recordFor(int port) {
  return MCPEndpointInfo{QStringLiteral("http://127.0.0.1:%1/mcp").arg(port), port, QString(64, 'f'),
                         4242, QStringLiteral("0.1.0"), QStringLiteral("2026-03-14T09:26:53Z")};
}

TEST(McpEndpointFile, RoundTripsPrivatelyWithSortedKeys) {
  auto store = std::make_shared<FakeSecretStore>();
  MCPEndpoint endpoint = endpointWith(store);
  // The umask belongs to the whole process, so it is put back right after the write. At 0 it
  // removes no permission bits, which leaves the write itself to produce 0600.
  const mode_t previous = ::umask(0);  // the file's mode must not depend on the umask
  endpoint.write(recordFor(47600));
  ::umask(previous);

  const QString path = glimmerpad_test::testHome() + "/.glimmerpad/mcp-endpoint.json";
  EXPECT_EQ(endpoint.fileURL(), path);
  struct stat info = {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(endpoint.read(), recordFor(47600));
  EXPECT_EQ(endpoint.read()->url, "http://127.0.0.1:47600/mcp");

  const QByteArray text = glimmerpad_test::readFile(path);
  QStringList keys;
  // The keys are taken from the raw text because a parsed object could hide the order in the file.
  // A quote has to stand right before the colon, so "http:" inside the address is not taken for a
  // key.
  QRegularExpression key(QStringLiteral("\"(\\w+)\":"));
  for (auto it = key.globalMatch(QString::fromUtf8(text)); it.hasNext();) keys << it.next().captured(1);
  EXPECT_EQ(keys, (QStringList{"pid", "port", "startedAt", "token", "url", "version"}));
  EXPECT_TRUE(text.contains('\n')) << "indented for reading";

  endpoint.remove();
  EXPECT_FALSE(QFile::exists(path));
  endpoint.remove();  // nothing there: nothing happens
  EXPECT_EQ(endpoint.read(), std::nullopt);
}

TEST(McpEndpointFile, StaysInTheHomeDataFolderWhenSettingsMoveTheData) {
  vm::StorageManager::shared().setBaseDirectory(glimmerpad_test::testHome() + "/elsewhere");
  EXPECT_EQ(MCPEndpoint::defaultFilePath(), glimmerpad_test::testHome() + "/.glimmerpad/mcp-endpoint.json");
  // The storage manager is shared by the process, so the moved folder is undone for the tests that
  // follow.
  vm::StorageManager::shared().setBaseDirectory(std::nullopt);
}

TEST(McpEndpointFile, ReadsOnlyWholeRecords) {
  const QString path = glimmerpad_test::testHome() + "/record.json";
  // The first six rows each leave out one field, so none is optional. The pid 4294967296 is 2^32,
  // one more than 32 bits can hold, and must be refused rather than cut down to 0.
  const std::vector<std::pair<const char*, QByteArray>> table = {
      {"no url", R"({"port":1,"token":"t","pid":2,"version":"v","startedAt":"s"})"},
      {"no port", R"({"url":"u","token":"t","pid":2,"version":"v","startedAt":"s"})"},
      {"no token", R"({"url":"u","port":1,"pid":2,"version":"v","startedAt":"s"})"},
      {"no pid", R"({"url":"u","port":1,"token":"t","version":"v","startedAt":"s"})"},
      {"no version", R"({"url":"u","port":1,"token":"t","pid":2,"startedAt":"s"})"},
      {"no startedAt", R"({"url":"u","port":1,"token":"t","pid":2,"version":"v"})"},
      {"pid as a string", R"({"url":"u","port":1,"token":"t","pid":"2","version":"v","startedAt":"s"})"},
      {"pid beyond 32 bits", R"({"url":"u","port":1,"token":"t","pid":4294967296,"version":"v","startedAt":"s"})"},
      {"port as a fraction", R"({"url":"u","port":1.5,"token":"t","pid":2,"version":"v","startedAt":"s"})"},
      {"an array", R"([1,2])"},
      {"half a record", R"({"url":"u","port":1,"tok)"},
  };
  for (const auto& [name, bytes] : table) {
    ASSERT_TRUE(glimmerpad_test::writeFile(path, bytes));
    EXPECT_EQ(MCPEndpoint::readFile(path), std::nullopt) << name;
  }
  // The counterpart to the refusals: a negative pid and an unknown key do not spoil a record that
  // is otherwise whole.
  ASSERT_TRUE(glimmerpad_test::writeFile(
      path, R"({"url":"u","port":1,"token":"t","pid":-2,"version":"v","startedAt":"s","extra":true})"));
  EXPECT_EQ(MCPEndpoint::readFile(path),
            (MCPEndpointInfo{"u", 1, "t", -2, "v", "s"}));
}

TEST(McpEndpointFile, AFolderThatCannotBeMadeLosesNothingAndThrowsNothing) {
  // A regular file takes the folder's name, so the folder cannot be created whatever the
  // permissions are.
  const QString blocked = glimmerpad_test::testHome() + "/blocked";
  ASSERT_TRUE(glimmerpad_test::writeFile(blocked, "a file where the folder should be"));
  MCPEndpoint endpoint(KeychainManager(kService, std::make_shared<FakeSecretStore>()), blocked + "/mcp-endpoint.json");
  // The write has to come back quietly: an exception would fail the test here, before the checks
  // that nothing was recorded and the blocking file is unchanged.
  endpoint.write(recordFor(47601));
  EXPECT_EQ(endpoint.read(), std::nullopt);
  EXPECT_EQ(glimmerpad_test::readFile(blocked), "a file where the folder should be");
}

// What lies at the record's place is read only as a small regular file: a FIFO is never waited on,
// a link never followed (even to a whole record), a huge file never read; each is no record, so
// the launcher starts the application. A record reached through a linked data folder still counts.
TEST(McpEndpointFile, AnythingButASmallRegularFileIsNoRecord) {
  const QString home = glimmerpad_test::testHome();
  const QString path = home + "/.glimmerpad/mcp-endpoint.json";
  // This record is valid in itself, so refusing it through the link can only be due to the link.
  const QString whole = home + "/whole-record.json";
  ASSERT_TRUE(glimmerpad_test::writeFile(whole, recordFor(47602).encoded()));
  struct Case {
    const char* name;
    std::function<bool()> plant;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [&] { return glimmerpad_test::makeFifo(path); }},
      {"a link to a whole record",
       [&] { return ::symlink(QFile::encodeName(whole).constData(), QFile::encodeName(path).constData()) == 0; }},
      {"a sparse 3 GB file beginning with a whole record",
       [&] {
         if (!glimmerpad_test::writeFile(path, recordFor(47602).encoded())) return false;
         // Lengthens the file without writing the added bytes. The ll suffix makes the product 64
         // bits wide, as 3221225472 does not fit in a 32-bit int.
         return ::truncate(QFile::encodeName(path).constData(), 3ll * 1024 * 1024 * 1024) == 0;
       }},
      {"a folder", [&] { return QDir().mkpath(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away what the case before planted, since a FIFO or link left at the path would get in
    // the way of the next one.
    QDir(home + "/.glimmerpad").removeRecursively();
    ASSERT_TRUE(QDir().mkpath(home + "/.glimmerpad"));
    ASSERT_TRUE(c.plant());
    // Starts out as a record, so finding it empty afterwards proves that the read ran and returned
    // nothing.
    std::optional<MCPEndpointInfo> read = recordFor(1);
    EXPECT_TRUE(glimmerpad_test::endsWithoutWaitingOn(path, [&] { read = MCPEndpoint::readFile(path); }));
    EXPECT_EQ(read, std::nullopt);
  }

  // The data folder itself may be a link (kept on another disk): the record in it is read.
  QDir(home + "/.glimmerpad").removeRecursively();
  ASSERT_TRUE(QDir().mkpath(home + "/elsewhere"));
  ASSERT_TRUE(glimmerpad_test::writeFile(home + "/elsewhere/mcp-endpoint.json", recordFor(47603).encoded()));
  // Here the link is the folder and the last part of the path is a regular file, so refusing links
  // must apply to the record itself and not to the folders leading to it.
  ASSERT_EQ(::symlink(QFile::encodeName(home + "/elsewhere").constData(),
                      QFile::encodeName(home + "/.glimmerpad").constData()), 0);
  EXPECT_EQ(MCPEndpoint::readFile(path), recordFor(47603));
}

}  // namespace
