// One message in, one reply out: error codes, id echoing, message shapes, notifications,
// lines that are not JSON, and output that must always serialize.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "agent/MCPServer.h"
#include "agent/ToolHandler.h"
#include "core/StorageManager.h"
#include "platform/fake/FakeDesktop.h"

using nlohmann::json;
using vm::MCPServer;

namespace {

// Sends single messages to a server in memory, with no pipes or threads, and checks what comes
// back. Most tests go through process(), which yields a parsed reply or an empty optional; where
// the exact bytes matter they use replyText() or serialize(). The server sits on a fake desktop,
// and gtest builds the fixture anew for each test, so no test depends on a message sent by
// another. The last two suites call the static serialize() directly and need no fixture.
class MCPServerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = vm::FakeDesktop::install();
    server_ = std::make_unique<MCPServer>(std::make_shared<vm::ToolHandler>(vm::StorageManager::shared()));
  }
  // An empty optional means that nothing is to be sent, which is different from a reply whose
  // result is an empty object.
  std::optional<json> process(const std::string& line) { return server_->process(line); }

  // Declared before server_ and therefore destroyed after it, so the fixture's hold on the desktop
  // outlasts the server.
  std::shared_ptr<vm::FakeDesktop> desktop_;
  std::unique_ptr<MCPServer> server_;
};

struct ErrorCase {
  const char* name;
  std::string line;
  int code;
  // A nullptr in the table turns into JSON null, the id that a reply must carry when the request's
  // own id is missing or dropped.
  json id;
  const char* message;  // exact text, or nullptr when only its presence is checked
};

// The code depends on how far a line gets: -32603 when it does not parse or is a bare scalar,
// -32600 for an array or for an object without a string method, -32601 for a method name that is
// not known. The id is echoed in the last case alone: {"id":3} is answered with id null although
// the 3 could be read.
TEST_F(MCPServerProcess, ErrorRepliesCarryTheirCodeMessageAndId) {
  const ErrorCase cases[] = {
      {"batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", -32600, nullptr, "Invalid request"},
      {"empty batch", "[]", -32600, nullptr, "Invalid request"},
      {"empty object", "{}", -32600, nullptr, "Invalid request"},
      {"no method, id dropped", R"({"id":3})", -32600, nullptr, "Invalid request"},
      {"method not a string", R"({"id":3,"method":5})", -32600, nullptr, "Invalid request"},
      {"method null", R"({"id":3,"method":null})", -32600, nullptr, "Invalid request"},
      {"unknown method", R"({"id":4,"method":"resources/list"})", -32601, 4,
       "Method not found: resources/list"},
      {"case matters", R"({"id":"a","method":"Ping"})", -32601, "a", "Method not found: Ping"},
      {"unknown method without id", R"({"method":"foo"})", -32601, nullptr, "Method not found: foo"},
      {"notification with an id is a request", R"({"id":9,"method":"notifications/cancelled"})",
       -32601, 9, "Method not found: notifications/cancelled"},
      {"not JSON", "{", -32603, nullptr, nullptr},
      {"blanks", "   ", -32603, nullptr, nullptr},
      {"trailing garbage", R"({"id":1,"method":"ping"} x)", -32603, nullptr, nullptr},
      {"bare number", "5", -32603, nullptr, nullptr},
      {"bare string", R"("ping")", -32603, nullptr, nullptr},
      {"bare true", "true", -32603, nullptr, nullptr},
      {"bare false", "false", -32603, nullptr, nullptr},
      {"bare null", "null", -32603, nullptr, nullptr},
      {"invalid UTF-8 inside a string", "{\"id\":1,\"method\":\"ping\",\"x\":\"\xff\xfe\"}", -32603,
       nullptr, nullptr},
      {"nested a million levels deep", "{\"id\":" + std::string(1000000, '[') +
                                           std::string(1000000, ']') + ",\"method\":\"ping\"}",
       -32603, nullptr, nullptr},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<json> reply = process(c.line);
    // Fatal, because the lines below dereference the reply; a failure here also skips the
    // remaining rows.
    ASSERT_TRUE(reply.has_value());
    // The three members are jsonrpc, id and error, so the count rules out a result beside the
    // error.
    EXPECT_EQ(reply->size(), 3u);
    EXPECT_EQ(reply->at("jsonrpc"), "2.0");
    EXPECT_EQ(reply->at("id"), c.id);
    ASSERT_TRUE(reply->contains("error"));
    EXPECT_EQ(reply->at("error").at("code"), c.code);
    const json& message = reply->at("error").at("message");
    ASSERT_TRUE(message.is_string());
    if (c.message) {
      EXPECT_EQ(message, c.message);
    } else {
      // The rows without an exact text are the -32603 ones; their wording may change, but it must
      // not be empty.
      EXPECT_FALSE(message.get<std::string>().empty());
    }
    // Just code and message: an added data member would fail here.
    EXPECT_EQ(reply->at("error").size(), 2u);
  }
}

// Ids are compared as parsed values, so a changed spelling of the same number would pass here;
// ReplyTextEchoesTheIdAsWritten covers the spelling.
TEST_F(MCPServerProcess, EchoesIdsOfEveryJsonType) {
  const char* ids[] = {"7",   "-3",        "18446744073709551615", "1.5",           "\"abc\"",
                       "\"\"", "null",     "true",                 "[1,\"two\",null]", "{\"a\":{\"b\":1}}"};
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    // The id is spliced in as raw JSON, which is why the string entries bring their own quotes: 7
    // arrives as a number, "abc" as a string.
    std::optional<json> reply = process(std::string(R"({"jsonrpc":"2.0","method":"ping","id":)") + id + "}");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("id"), json::parse(id));
    EXPECT_EQ(reply->at("result"), json::object());
  }
  // Leaving out the id does not make ping a notification; it is answered with id null, just as for
  // an explicit null.
  std::optional<json> missing = process(R"({"jsonrpc":"2.0","method":"ping"})");
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(missing->at("id").is_null());
}

// Parsing loses how a number was written: 1e2 becomes a double that the library prints as 100.0,
// and a 30-digit integer is rounded. replyText() must therefore carry the id's source text into
// the reply.
TEST_F(MCPServerProcess, ReplyTextEchoesTheIdAsWritten) {
  struct Case {
    const char* name;
    std::string line;
    const char* reply;
  };
  // The id meant is the top-level one, by its decoded key, and the last one if it is repeated:
  // with "id":1 and then "id":2.0e0 the reply has 2.0e0, and params.id is ignored. Blanks around
  // the value go, blanks inside it stay, and a bracket within a string, as in {"a":"]"}, does not
  // end the array.
  const Case cases[] = {
      {"integer beyond 64 bits", R"({"id":123456789012345678901234567890,"method":"ping"})",
       R"({"id":123456789012345678901234567890,"jsonrpc":"2.0","result":{}})"},
      {"exponent", R"({"id":1e2,"method":"ping"})", R"({"id":1e2,"jsonrpc":"2.0","result":{}})"},
      {"negative zero", R"({"id":-0,"method":"ping"})", R"({"id":-0,"jsonrpc":"2.0","result":{}})"},
      {"trailing zero", R"({"method":"ping","id":1.50})", R"({"id":1.50,"jsonrpc":"2.0","result":{}})"},
      {"escaped string", R"({"id":"\u00e9\"}","method":"ping"})",
       R"({"id":"\u00e9\"}","jsonrpc":"2.0","result":{}})"},
      {"blanks around", "{ \"id\" :\t 7 ,\"method\":\"ping\"}", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
      {"nested, after other members", R"({"params":{"id":1},"method":"ping","id":[1, {"a":"]"}]})",
       R"({"id":[1, {"a":"]"}],"jsonrpc":"2.0","result":{}})"},
      {"key written with an escape", R"({"\u0069d":1E+2,"method":"ping"})",
       R"({"id":1E+2,"jsonrpc":"2.0","result":{}})"},
      {"the last of two ids", R"({"id":1,"id":2.0e0,"method":"ping"})",
       R"({"id":2.0e0,"jsonrpc":"2.0","result":{}})"},
      {"error reply", R"({"id":10000000000000000000000,"method":"nope"})",
       R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":10000000000000000000000,"jsonrpc":"2.0"})"},
      {"id dropped by an invalid request", R"({"id":1e2})",
       R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> text = server_->replyText(c.line);
    ASSERT_TRUE(text.has_value());
    // Compared as text, since parsing both sides would make 1e2 and 100.0 equal.
    EXPECT_EQ(*text, c.reply);
  }
  EXPECT_FALSE(server_->replyText(R"({"method":"notifications/initialized"})").has_value());
}

TEST_F(MCPServerProcess, PingIsOneSortedLine) {
  std::optional<json> reply = process(R"({"jsonrpc":"2.0","id":7,"method":"ping"})");
  ASSERT_TRUE(reply.has_value());
  // The keys come out in alphabetical order because the library's default object type is a sorted
  // map.
  EXPECT_EQ(MCPServer::serialize(*reply), R"({"id":7,"jsonrpc":"2.0","result":{}})");
  // The member "jsonrpc" is not checked.
  EXPECT_EQ(process(R"({"jsonrpc":"1.0","id":8,"method":"ping"})")->at("result"), json::object());
  EXPECT_EQ(process(R"({"id":9,"method":"ping"})")->at("result"), json::object());
}

// Neither the name nor a missing id decides alone. notifications/initialized is silent even with
// an id; notifications/cancelled is silent without one but gets -32601 with one; and an unknown
// method such as foo gets an error even without an id.
TEST_F(MCPServerProcess, NotificationsGetNoReply) {
  const char* lines[] = {
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
      R"({"jsonrpc":"2.0","method":"notifications/initialized","id":1})",
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})",
      R"({"jsonrpc":"2.0","method":"notifications/progress"})",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(process(line).has_value());
  }
}

// No version is negotiated: the client's protocolVersion, older, newer or made up, leaves the
// answer unchanged.
TEST_F(MCPServerProcess, InitializeAnswersTheSameWhateverTheClientAsks) {
  for (const char* version : {"2024-11-05", "2025-06-18", "1999-01-01"}) {
    SCOPED_TRACE(version);
    std::optional<json> reply = process(std::string(R"({"id":1,"method":"initialize","params":{"protocolVersion":")") +
                                        version + R"(","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
    ASSERT_TRUE(reply.has_value());
    const json& result = reply->at("result");
    // The fourth member is instructions, whose text has its own test below.
    EXPECT_EQ(result.size(), 4u);
    EXPECT_EQ(result.at("protocolVersion"), "2024-11-05");
    EXPECT_EQ(result.at("capabilities"), json::parse(R"({"tools":{"listChanged":false}})"));
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ(result.at("serverInfo"), (json{{"name", "glimmerpad"}, {"version", GLIMMERPAD_VERSION}}));
  }
}

TEST_F(MCPServerProcess, InstructionsKeepTheirLinesAndCharacters) {
  std::string text = MCPServer::initializeResult().at("instructions").get<std::string>();
  QStringList lines = QString::fromStdString(text).split(u'\n');
  // Fatal, because the checks below index up to lines[8].
  ASSERT_EQ(lines.size(), 9);
  EXPECT_EQ(lines[0], "Glimmerpad lets an AI agent see the screen and draw on it.");
  for (int empty : {1, 3, 7}) EXPECT_TRUE(lines[empty].isEmpty()) << empty;
  EXPECT_TRUE(lines[2].contains(QStringLiteral("the **pixel** raster")));
  EXPECT_TRUE(lines[2].contains(QStringLiteral("the display's device pixel ratio, normally 1×")));
  EXPECT_FALSE(lines[2].contains(QStringLiteral("Retina"))) << "a Mac's screens named on Linux";
  EXPECT_TRUE(lines[5].startsWith(QStringLiteral("• annotate_understanding — YOU draw")));
  // The run of three spaces belongs to the text and must not be collapsed.
  EXPECT_TRUE(lines[5].contains(QStringLiteral("to show   the human")));
  EXPECT_EQ(lines[6], QStringLiteral("• get_annotations — read back what the HUMAN marked (the inverse direction)."));
  EXPECT_TRUE(lines[8].endsWith(QStringLiteral("Recording tools produce artifacts to read later.")));
}

// A member of the wrong type counts as absent instead of failing the request. With params an array
// the tool name is empty, so nothing follows the colon in "Unknown tool: "; with arguments
// ["app_name"] the tool still finds app_name missing.
TEST_F(MCPServerProcess, ToolsCallTakesNameAndArgumentsOnlyWithTheirTypes) {
  struct Case {
    const char* name;
    const char* line;
    const char* text;
  };
  const Case cases[] = {
      {"params an array", R"({"id":1,"method":"tools/call","params":["capture_window"]})",
       "Error: Unknown tool: "},
      {"params a string", R"({"id":1,"method":"tools/call","params":"x"})", "Error: Unknown tool: "},
      {"no params", R"({"id":1,"method":"tools/call"})", "Error: Unknown tool: "},
      {"name not a string", R"({"id":1,"method":"tools/call","params":{"name":5}})",
       "Error: Unknown tool: "},
      {"arguments not an object",
       R"({"id":1,"method":"tools/call","params":{"name":"capture_window","arguments":["app_name"]}})",
       "Error: Invalid arguments: app_name is required"},
      {"arguments a string",
       R"({"id":1,"method":"tools/call","params":{"name":"activate_window","arguments":"x"}})",
       "Error: app_name is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<json> reply = process(c.line);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("id"), 1);
    const json& result = reply->at("result");
    // A failed tool call is a normal result flagged isError, not a JSON-RPC error member.
    EXPECT_EQ(result.at("isError"), true);
    EXPECT_EQ(result.at("content").at(0).at("text"), c.text);
  }
}

TEST_F(MCPServerProcess, ToolsListWorksWithoutInitialize) {
  std::optional<json> reply = process(R"({"id":2,"method":"tools/list","params":[]})");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->at("result").at("tools").size(), 14u);
  // Index 12 pins the order as well as the count, so adding or moving a tool means updating both
  // checks.
  EXPECT_EQ(reply->at("result").at("tools").at(12).at("name"), "annotate_understanding");
}

// The payload is 16777216 bytes, twice the 8388608 that run() accepts for a message, so process()
// itself must not apply that limit.
TEST_F(MCPServerProcess, HugeLinesAreHandledWhole) {
  // 16 MiB of payload inside one message.
  std::string big(16 << 20, 'a');
  std::optional<json> reply =
      process(R"({"id":"big","method":"ping","params":{"blob":")" + big + "\"}}");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->at("id"), "big");
  EXPECT_EQ(reply->at("result"), json::object());

  // Here the large string is the id, so it has to come back whole through the error path.
  std::optional<json> echoed = process(R"({"id":")" + big + R"(","method":"nope"})");
  ASSERT_TRUE(echoed.has_value());
  EXPECT_EQ(echoed->at("id").get<std::string>().size(), big.size());
}

TEST(MCPServerSerialize, ReplacesInvalidUtf8AndKeepsOtherCharactersAsTheyAre) {
  json reply = {{"jsonrpc", "2.0"},
                {"id", 1},
                {"result", {{"zeta", "bad \xff\xc3 title"}, {"alpha", "Café — ok"}}}};
  std::string line;
  ASSERT_NO_THROW(line = MCPServer::serialize(reply));
  EXPECT_EQ(line, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"alpha\":\"Café — ok\",\"zeta\":\"bad "
                  "\xEF\xBF\xBD\xEF\xBF\xBD title\"}}");
  // Replies are separated by line feeds, so one inside a reply would split it in two.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NO_THROW(json::parse(line));
}

TEST(MCPServerSerialize, WritesWhatTheLibraryWouldWrite) {
  // Plain strings are copied without a check; everything else must still come out escaped,
  // replaced and ordered exactly as the library writes it.
  const json cases[] = {
      json::object(),
      json::array(),
      json{{"data", std::string(100000, 'A') + "+/=="}, {"type", "image"}},
      json{{"b", {1, 2.5, -3, true, false, nullptr}}, {"a", json::object()}, {"c", json::array()}},
      json{{"quote \" and backslash \\", "tab\tnew line\ncarriage\rbell\x07"}},
      json{{"del", "\x7f"}, {"slash", "a/b"}, {"unicode", "Café — \xf0\x9f\x98\x80"}},
      json{{"bad", "\xff\xfe"}, {"nested", {{"deeper", {"x\x01", "plain"}}}}},
      json("just a string"),
      json(1e300),
  };
  for (const json& value : cases) {
    // The trace is dumped with ASCII escapes, so bad bytes stay readable in a failure message,
    // unlike in the comparison below.
    SCOPED_TRACE(value.dump(-1, ' ', true, json::error_handler_t::replace));
    EXPECT_EQ(MCPServer::serialize(value), value.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  // Strings are checked eight bytes at a time: a byte that needs care is found at every place of
  // a word and of the tail, and the printable edges (space, tilde) pass as they are.
  for (char special : {'"', '\\', '\x7f', '\x1f', '\0', '\x80', ' ', '~'}) {
    // Nineteen bytes make two whole words, places 0 to 7 and 8 to 15, and a tail of three, 16 to
    // 18.
    for (size_t at = 0; at < 19; ++at) {
      // Built by length and not from a C string, so the '\0' case keeps all 19 bytes.
      std::string text(19, 'a');
      text[at] = special;
      const json value{{"data", text}};
      // Printed as a number, since several of these bytes are not printable.
      SCOPED_TRACE(testing::Message() << int(special) << " at " << at);
      EXPECT_EQ(MCPServer::serialize(value), value.dump(-1, ' ', false, json::error_handler_t::replace));
    }
  }
}

}  // namespace
