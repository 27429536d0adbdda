// The HTTP client on a scripted loopback server: what it sends, how each kind of failure
// reads, which addresses it refuses, that a pump never waits for an answer; and the
// on-disk queue of documents waiting to be delivered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "HostileServer.h"
#include "StubServer.h"
#include "TempFolder.h"
#include "platform/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Outbox.h"

using nettest::StubServer;

namespace {

// Pumps until `t` is done; the bound only keeps a broken client from hanging the suite.
void await(kw::HttpClient& client, const kw::HttpTransfer& t) {
  // A steady clock, so a change of the system time cannot shorten or stretch the bound. When it
  // runs out the transfer is simply left unfinished, which is why tests check isDone() where that
  // matters.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!t.isDone() && std::chrono::steady_clock::now() < end) {
    // Transfers advance and callbacks run inside pump(), so waiting without calling it would get
    // nowhere. The short sleep leaves the server threads time to answer.
    client.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Removes what an earlier run left but does not create the folder again; the Outbox has to do that
// itself.
std::filesystem::path freshDir(const std::string& name) {
  auto d = testutil::processTempFolder("kw-net-") / name;
  std::filesystem::remove_all(d);
  return d;
}

// The default cap is 8 << 20 bytes, or 8 MiB. Tests lower the timeout or the cap to make that one
// limit end the transfer.
kw::HttpRequest get(const std::string& url, double timeout = 30.0, size_t maxBytes = 8 << 20) {
  kw::HttpRequest r;
  r.url = url;
  r.timeout = timeout;
  r.maxResponseBytes = maxBytes;
  return r;
}

}  // namespace

TEST(HttpClient, PostSendsBodyAndHeadersAndReadsTheReply) {
  StubServer server;
  server.reply(201, "{\"stored\":true}");
  kw::HttpClient client;
  kw::HttpRequest request;
  request.method = "POST";
  request.url = server.base() + "/v6/analytics/session";
  // The accented letter takes two bytes in UTF-8, so this body is 10 bytes but 9 characters. A
  // length counted in characters would lose the closing brace.
  request.body = "{\"a\":\"é\"}";
  request.headers.emplace_back("Content-Type", "application/json");
  int called = 0;
  auto t = client.send(request, [&](const kw::HttpTransfer&) { ++called; });
  await(client, *t);
  ASSERT_TRUE(t->isDone());
  EXPECT_TRUE(t->result().succeeded());
  EXPECT_EQ(t->result().status, 201);
  EXPECT_EQ(t->result().body, "{\"stored\":true}");
  EXPECT_EQ(called, 1);
  ASSERT_EQ(server.requests().size(), 1u);
  const nettest::StubRequest got = server.requests()[0];
  EXPECT_EQ(got.head.substr(0, got.head.find("\r\n")), "POST /v6/analytics/session HTTP/1.1");
  EXPECT_NE(got.head.find("Content-Type: application/json"), std::string::npos);
  EXPECT_EQ(got.body, "{\"a\":\"é\"}");
  EXPECT_EQ(client.inFlight(), 0u);
}

TEST(HttpClient, EachFailureIsReportedAsFailedWithAReason) {
  // Status 0 means that no valid HTTP answer came, and goes with networkError. A 404 or 500 is an
  // answer: it still fails, but keeps its status and leaves networkError false.
  struct Case {
    const char* name;
    StubServer::Mode mode;
    int status;
    bool networkError;
  } cases[] = {
      {"server error", StubServer::Mode::Reply, 500, false},
      {"not found", StubServer::Mode::Reply, 404, false},
      {"garbage", StubServer::Mode::Garbage, 0, true},
      {"closed without a reply", StubServer::Mode::Close, 0, true},
  };
  for (const Case& c : cases) {
    StubServer server;
    // The stub needs a real status even when its mode decides the outcome, so the cases expecting
    // 0 set 200 here. The client must still report 0 for them.
    server.reply(c.status ? c.status : 200, "nope");
    server.setMode(c.mode);
    kw::HttpClient client;
    auto t = client.send(get(server.base() + "/x"));
    await(client, *t);
    ASSERT_TRUE(t->isDone()) << c.name;
    EXPECT_TRUE(t->result().failed()) << c.name;
    EXPECT_FALSE(t->result().succeeded()) << c.name;
    EXPECT_EQ(t->result().networkError, c.networkError) << c.name;
    EXPECT_EQ(t->result().status, c.status) << c.name;
    EXPECT_FALSE(t->result().error.empty()) << c.name;
  }
}

TEST(HttpClient, NothingListeningAndTooLongRepliesFail) {
  // The port is borrowed from a stub that is gone by the end of the block, which gives a number
  // that was just free and now has no listener.
  int port;
  {
    StubServer gone;
    port = gone.port();
  }
  kw::HttpClient client;
  auto refused = client.send(get("http://127.0.0.1:" + std::to_string(port) + "/"));
  await(client, *refused);
  EXPECT_TRUE(refused->result().networkError);

  StubServer server;
  server.reply(200, std::string(5000, 'x'));
  // The reply has 5000 bytes against a cap of 1000. The body must come back empty, not cut to the
  // first 1000 bytes, so a caller cannot mistake a fragment for a reply.
  auto big = client.send(get(server.base() + "/", 30.0, 1000));
  await(client, *big);
  EXPECT_TRUE(big->result().failed());
  EXPECT_TRUE(big->result().body.empty());
  EXPECT_NE(big->result().error.find("1000 bytes"), std::string::npos);
}

TEST(HttpClient, APumpNeverWaitsForAnAnswerAndTimeoutsEndHeldRequests) {
  StubServer server;
  server.reply(200, "late");
  server.setMode(StubServer::Mode::Hold);
  kw::HttpClient client;
  auto held = client.send(get(server.base() + "/slow"));
  // The server answers only after release(), which comes later in this same thread. A pump that
  // waited for the reply would therefore get stuck here.
  for (int i = 0; i < 50; ++i) client.pump();  // returns while the server still holds it
  EXPECT_FALSE(held->isDone());
  EXPECT_EQ(client.inFlight(), 1u);
  server.release();
  await(client, *held);
  EXPECT_EQ(held->result().body, "late");

  server.setMode(StubServer::Mode::Hold);
  // The 0.2 second timeout is far below the ten seconds of await(), so it is the client that ends
  // this request.
  auto timed = client.send(get(server.base() + "/slow", 0.2));
  await(client, *timed);
  EXPECT_TRUE(timed->result().networkError);
  server.release();
}

// Against a server that never ends its reply or never starts it: the reply cap and the
// stall time end the transfer, long before the whole-transfer timeout.
TEST(HttpClient, EndlessAndStalledRepliesEndAtTheCapAndTheStallTime) {
  kw::HttpClient client;
  nettest::HostileServer endless(nettest::HostileServer::Mode::Endless);
  // This server sends no Content-Length, so the client cannot refuse the reply from its headers
  // and has to count bytes as they arrive. The cap of 16 * 1024 is the 16384 in the error text.
  auto capped = client.send(get(endless.base() + "/", 30.0, 16 * 1024));
  await(client, *capped);
  EXPECT_TRUE(capped->result().failed());
  EXPECT_NE(capped->result().error.find("16384 bytes"), std::string::npos) << capped->result().error;

  nettest::HostileServer stalled(nettest::HostileServer::Mode::Stall);
  kw::HttpRequest r = get(stalled.base() + "/");
  // One second without data should end the transfer. As await() gives up after ten and the full
  // timeout is 30, a finished transfer below can only be due to this limit.
  r.stallTimeout = 1.0;
  auto held = client.send(r);
  await(client, *held);  // ten seconds at most, the whole-transfer timeout being 30
  EXPECT_TRUE(held->isDone());
  EXPECT_TRUE(held->result().networkError);
}

TEST(HttpClient, RefusesAddressesOtherThanHttpsAndLocalHttp) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://games.example.com/v6/x", true},
      {"http://127.0.0.1:3000/v6/x", true},
      {"http://localhost:3000/v6/x", true},
      {"http://[::1]:3000/v6/x", true},
      {"http://games.example.com/v6/x", false},
      {"http://127.0.0.1.example.com/x", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
      {"6/analytics/session", false},
      {"", false},
  };
  // refusal() returns an empty string for an accepted address and a reason otherwise. The host
  // must match as a whole: 127.0.0.1.example.com begins like the loopback address but is another
  // name, so a prefix comparison would wrongly accept it.
  for (const Case& c : cases) EXPECT_EQ(kw::HttpClient::refusal(c.url).empty(), c.allowed) << c.url;

  kw::HttpClient client;
  int called = 0;
  // A refused address is reported through the callback too. Were it completed inside send(), the
  // callback would run before t is assigned.
  auto t = client.send(get("http://games.example.com/x"), [&](const kw::HttpTransfer& r) {
    ++called;
    EXPECT_TRUE(r.result().networkError);
  });
  EXPECT_FALSE(t->isDone()) << "completes on the next pump, like any other request";
  client.pump();
  EXPECT_TRUE(t->isDone());
  EXPECT_EQ(called, 1);
  EXPECT_NE(t->result().error.find("plain http"), std::string::npos);
}

TEST(Outbox, EntriesSurviveAReopenOldestFirstAndTheLimitDropsTheOldest) {
  // Silences the console alone; the lines are still recorded, and the check for the dropped entry
  // below depends on that.
  kw::log::setConsole(false);
  const auto dir = freshDir("outbox");
  std::vector<std::string> ids;
  {
    // The inner scope closes this box before the next one opens, so the second has only the folder
    // to read from.
    kw::Outbox box(dir, 3);
    for (const char* doc : {"one", "two", "three"}) ids.push_back(box.push(doc));
    EXPECT_EQ(box.ids(), ids);
  }
  std::ofstream(dir / "cut-short.tmp") << "half";  // a write the kill interrupted
  kw::Outbox box(dir, 3);
  EXPECT_EQ(box.ids(), ids);
  EXPECT_FALSE(std::filesystem::exists(dir / "cut-short.tmp"));
  EXPECT_EQ(box.read(ids[1]), "two");

  const std::string four = box.push("four");
  // The fourth entry exceeds the limit of 3, so the oldest, ids[0], makes room and the order of
  // the others is kept.
  EXPECT_EQ(box.ids(), (std::vector<std::string>{ids[1], ids[2], four}));
  EXPECT_TRUE(kw::log::contains("dropped the 1 oldest"));
  box.remove(ids[1]);
  EXPECT_EQ(box.size(), 2u);
  // A removed entry and a name that is no entry both read as empty text, with no exception thrown.
  EXPECT_EQ(box.read(ids[1]), "");
  EXPECT_EQ(box.read("../../etc/passwd"), "");
}

TEST(Outbox, WithoutAFolderItKeepsEntriesInMemory) {
  // An empty path selects memory storage. The limit still applies: the third push drops "a",
  // leaving "b" and "c".
  kw::Outbox box({}, 2);
  const std::string a = box.push("a");
  box.push("b");
  box.push("c");
  EXPECT_EQ(box.size(), 2u);
  EXPECT_EQ(box.read(a), "");
}
