// Which session bus the process uses (the person's, never one it starts), and when the Secret
// Service may be asked at all (only an unlocked default keyring of a daemon already running).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "platform/SessionBus.h"
#include "platform/keychain/QtKeychainSecretStore.h"
#include "platform/keychain/SecretServiceGate.h"

namespace {

using namespace std::chrono_literals;

// A listening unix socket at `path`, standing in for the bus the desktop publishes.
int bindSocket(const QString& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed, so that a NUL follows the copied path: bind is given the size of the whole struct, not
  // the length of the path.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray encoded = QFile::encodeName(path);
  std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  // The caller closes the descriptor; the socket's file stays at the path even after that.
  return fd;
}

TEST(SessionBus, ThePersonsBusOrNoneNeverAutolaunch) {
  const QString runtime = glimmerpad_test::testHome() + "/run";
  const QString spaced = glimmerpad_test::testHome() + "/run dir";
  const QString fileOnly = glimmerpad_test::testHome() + "/plain";
  for (const QString& folder : {runtime, spaced, fileOnly}) QDir().mkpath(folder);
  const int socketFd = bindSocket(runtime + "/bus");
  // The same kind of socket under a folder with a blank in its name, for the escaping case.
  const int spacedFd = bindSocket(spaced + "/bus");
  ASSERT_GE(socketFd, 0);
  ASSERT_GE(spacedFd, 0);
  ASSERT_TRUE(glimmerpad_test::writeFile(fileOnly + "/bus", "not a socket"));
  // The cases keep bare pointers into these arrays, so they must outlive the loop below.
  const QByteArray runtimeBytes = runtime.toUtf8(), spacedBytes = spaced.toUtf8(), fileBytes = fileOnly.toUtf8();

  // The two values that would come from the environment are passed in, with nullptr for an unset
  // variable, so no case has to change the environment of the test process. The uid is the one
  // that must own the socket.
  struct Case {
    const char* name;
    const char* current;
    const char* runtimeDir;
    uid_t uid;
    std::string expected;
  };
  // The spaced folder is the runtime folder's path plus " dir", so its expected address is the
  // runtime path plus %20dir. Each candidate that is refused must end in the explicit address
  // "disabled:", not in an empty string.
  const Case cases[] = {
      {"the address already set is kept", "unix:path=/x", runtimeBytes.constData(), ::getuid(), "unix:path=/x"},
      {"the runtime folder's bus socket", "", runtimeBytes.constData(), ::getuid(),
       "unix:path=" + runtimeBytes.toStdString() + "/bus"},
      {"unset variable reads like empty", nullptr, runtimeBytes.constData(), ::getuid(),
       "unix:path=" + runtimeBytes.toStdString() + "/bus"},
      {"a path with a blank is escaped", nullptr, spacedBytes.constData(), ::getuid(),
       "unix:path=" + runtimeBytes.toStdString() + "%20dir/bus"},
      {"another user's socket is not ours", nullptr, runtimeBytes.constData(), ::getuid() + 1, "disabled:"},
      {"a plain file is no bus", nullptr, fileBytes.constData(), ::getuid(), "disabled:"},
      {"no runtime folder and no /run/user bus", nullptr, nullptr, 4000000000u, "disabled:"},
  };
  // The sockets stay open until the last case has been checked.
  for (const Case& c : cases) {
    EXPECT_EQ(vm::sessionBusAddress(c.current, c.runtimeDir, c.uid), c.expected) << c.name;
  }
  ::close(socketFd);
  ::close(spacedFd);
}

// A stand-in Secret Service on a private bus: its default alias and the Locked property of the
// collection it names are what each case sets; it counts every call it gets.
class FakeSecretService : public QDBusVirtualObject {
 public:
  // What the service answers; set by the test, read on the service's thread.
  struct Answers {
    QString defaultAlias = "/org/freedesktop/secrets/collection/login";
    bool locked = false;
    bool answersLocked = true;
  };
  // Replaces the whole set under the lock, so that a call handled meanwhile sees either the old
  // answers or the new ones, not a mix.
  void answer(Answers answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
  }
  // Atomic because the service's thread counts while the test's thread reads.
  std::atomic<int> itemCalls{0};

  QString introspect(const QString&) const override { return {}; }
  // Works on a copy of the answers, so the lock is not held while a reply is built and sent.
  // Neither the alias asked for nor the property's name is checked: ReadAlias gives the set path,
  // and Get on that path gives the locked flag.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    Answers answers;
    {
      std::lock_guard lock(mutex_);
      answers = answers_;
    }
    const QString& defaultAlias = answers.defaultAlias;
    const bool locked = answers.locked, answersLocked = answers.answersLocked;
    QDBusMessage reply;
    if (message.member() == "ReadAlias") {
      reply = message.createReply(QVariant::fromValue(QDBusObjectPath(defaultAlias)));
    } else if (message.member() == "Get" && message.path() == defaultAlias && answersLocked) {
      // A property's value travels inside a variant, hence the wrapping.
      reply = message.createReply(QVariant::fromValue(QDBusVariant(locked)));
    } else if (message.member() == "Get") {
      // Reached when the case withholds the flag, or when Get is sent to a path other than the
      // default collection's.
      reply = message.createErrorReply("org.freedesktop.DBus.Error.UnknownProperty", "no");
    } else {
      ++itemCalls;  // anything else could end in a prompt
      reply = message.createErrorReply("org.freedesktop.DBus.Error.Failed", "not in this fake");
    }
    connection.send(reply);
    // Tells QtDBus that the message has been dealt with, so it sends no error reply of its own.
    return true;
  }

 private:
  std::mutex mutex_;
  Answers answers_;
};

// A private dbus-daemon for the duration of a test.
class PrivateBus {
 public:
  // The daemon prints its address to standard output, where it is read as one line. With --nofork
  // it stays this object's direct child, so the destructor can end it. If it does not start, the
  // address stays empty, which the test checks first.
  PrivateBus() {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(5000)) return;
    glimmerpad_test::waitUntil([&] { return daemon_.canReadLine(); }, 10s);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    // The wait lets the child end before the QProcess member is destroyed.
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  QString address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
};

TEST(SecretServiceGate, AsksOnlyAnUnlockedDefaultKeyringOfARunningDaemon) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
  QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "gate-client");
  ASSERT_TRUE(client.isConnected());

  // Must come before the fake claims the service's name below: this is the one check made with
  // nobody owning it.
  EXPECT_FALSE(vm::SecretServiceGate::defaultCollectionUnlocked(client, 2s))
      << "no daemon runs: never started for us";

  // The service answers on a thread of its own, so that the gate's blocking calls get replies.
  QThread serviceThread;
  serviceThread.start();
  FakeSecretService service;
  QDBusConnection serviceSide = QDBusConnection::connectToBus(bus.address(), "gate-service");
  // SubPath lets this one object answer for every path below /org/freedesktop, the collection's
  // path included.
  ASSERT_TRUE(serviceSide.registerVirtualObject("/org/freedesktop", &service, QDBusConnection::SubPath));
  // Calls are handled in the thread the object lives in. Left on this thread, which blocks inside
  // the gate, it could not reply.
  service.moveToThread(&serviceThread);
  // The name is claimed last, so whoever finds it also finds the object ready to answer.
  ASSERT_TRUE(serviceSide.registerService("org.freedesktop.secrets"));

  struct Case {
    const char* name;
    QString alias;
    bool locked;
    bool answersLocked;
    bool usable;
  };
  // Only the first case may be used. The alias "/" is how the Secret Service says that no
  // collection has that alias, and the last case gets an error in place of the flag, which must
  // count as locked.
  const Case cases[] = {
      {"unlocked default keyring", "/org/freedesktop/secrets/collection/login", false, true, true},
      {"locked default keyring", "/org/freedesktop/secrets/collection/login", true, true, false},
      {"no default keyring", "/", false, true, false},
      {"a default keyring that does not say", "/org/freedesktop/secrets/collection/login", false, false, false},
  };
  for (const Case& c : cases) {
    service.answer({c.alias, c.locked, c.answersLocked});
    EXPECT_EQ(vm::SecretServiceGate::defaultCollectionUnlocked(client, 2s), c.usable) << c.name;
  }
  // The count runs over all four cases, so a single call other than ReadAlias or Get in one of
  // them fails here.
  EXPECT_EQ(service.itemCalls.load(), 0) << "the gate asks nothing that could prompt";

  // The object leaves the bus first, so no new call reaches it; then the thread is stopped and
  // waited for, as a QThread must not be destroyed while it runs.
  serviceSide.unregisterObject("/org/freedesktop", QDBusConnection::UnregisterTree);
  QDBusConnection::disconnectFromBus("gate-service");
  QDBusConnection::disconnectFromBus("gate-client");
  serviceThread.quit();
  serviceThread.wait();
}

TEST(SecretServiceGate, AStoreThatMayNotAskReadsNothingAndKeepsNothing) {
  int asked = 0;
  // The check passed in refuses each time and counts how often it is consulted.
  vm::QtKeychainSecretStore store(2s, [&] {
    ++asked;
    return false;
  });
  // A refusal shows as an absent value or as false.
  EXPECT_EQ(store.read("glimmerpad-test", "mcpHttpToken"), std::nullopt);
  EXPECT_FALSE(store.write("glimmerpad-test", "mcpHttpToken", "secret"));
  EXPECT_FALSE(store.remove("glimmerpad-test", "mcpHttpToken"));
  // One check each for read, write and remove; an answer remembered from the first call would
  // leave the count at 1.
  EXPECT_EQ(asked, 3) << "checked before every call: a keyring may lock later";
}

}  // namespace
