// Remote settings from a real HTTP(S) server on 127.0.0.1, started here: a good answer applies and
// reaches the handlers; a slow, huge, deep, non-JSON or failing answer keeps the values in force while
// the game goes on; the last good copy stands in when the server is down at the next start; and an
// https:// source needs a certificate the system trusts.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/context.hpp"
#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "services/data_directory.hpp"
#include "services/remote_settings.hpp"
#include "support/engine_support.hpp"

namespace {

using services::RemoteSettings;

// Runs an engine and a local web server side by side and checks what RemoteSettings makes of each
// answer. `refresh` sets the source, forces an update and runs frames until the update handler
// reports, then returns what it heard. LocalServer answers on its own threads, and its mutex and
// condition variable let a test hold an answer back and release it. The games of one test share a
// data directory, which is how a later game finds the copy an earlier one saved.
const std::string kGood = R"({"ShowReleaseContent": true, "InterstitialTime": 45})";

// The answers, one per path. Installs the routes on a plain or a TLS server.
class LocalServer {
public:
    // Takes ownership of the server, so the TLS test can pass an SSLServer and get the same
    // routes. Returns only once the server is running, so a test may fetch at once.
    explicit LocalServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : server_(std::move(server)) {
        auto& s = *server_;
        s.Get("/good", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(kGood, "application/json");
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
            // Holds the answer until the test ends, far beyond the client's read timeout.
            std::unique_lock lock(mutex_);
            // Wakes early when `stop` sets the flag. The 30 s bound ends the wait even if nobody
            // does.
            wake_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_; });
            r.set_content(kGood, "application/json");
        });
        s.Get("/held", [this](const httplib::Request&, httplib::Response& r) {
            // A good answer, once the test lets it go.
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_ || released_; });
            r.set_content(kGood, "application/json");
            // Counted under the lock that releaseAndWaitForAnAnswer checks it with, so the wake-up
            // cannot be missed.
            ++answered_;
            wake_.notify_all();
        });
        // The body is a good one, so a client that ignored the status would apply it and be
        // noticed.
        s.Get("/error", [](const httplib::Request&, httplib::Response& r) {
            r.status = 500;
            r.set_content(kGood, "application/json");
        });
        s.Get("/huge", [](const httplib::Request&, httplib::Response& r) {
            // 50 << 20 is 52428800 bytes, fifty times the client's limit of 1048576. The provider
            // hands out at most 64 KiB a call, so the server never holds the whole body.
            r.set_content_provider(size_t(50) << 20, "application/json",
                                   [](size_t, size_t length, httplib::DataSink& sink) {
                                       static const std::string spaces(64 * 1024, ' ');
                                       return sink.write(spaces.data(), std::min(length, spaces.size()));
                                   });
        });
        s.Get("/deep", [](const httplib::Request&, httplib::Response& r) {
            // Two million bytes, over the size limit, so the answer is refused for its size before
            // its nesting counts.
            r.set_content(std::string(1000000, '[') + std::string(1000000, ']'), "application/json");
        });
        s.Get("/deep-but-small", [](const httplib::Request&, httplib::Response& r) {
            // Only 200000 bytes, which passes the size limit and leaves the nesting as the reason
            // to refuse.
            r.set_content(std::string(100000, '[') + std::string(100000, ']'), "application/json");
        });
        s.Get("/text",
              [](const httplib::Request&, httplib::Response& r) { r.set_content("hello", "text/plain"); });
        s.Get("/strings", [](const httplib::Request&, httplib::Response& r) {
            // The value is a string that looks like a bool; it must be refused, not converted.
            r.set_content(R"({"ShowReleaseContent": "true"})", "application/json");
        });
        // Takes a free port, so tests running side by side do not collide. Binding before the
        // thread starts means `port_` is final before `url` can be called.
        port_ = s.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() { stop(); }
    // May be called by a test and again by the destructor: after the join the thread is no longer
    // joinable and the second call returns. The flag is set and the waiting handlers are woken
    // before the join, which would otherwise wait for them for up to 30 s.
    void stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        server_->stop();
        thread_.join();
    }
    // Lets the held answers go and waits until one is sent.
    void releaseAndWaitForAnAnswer() {
        std::unique_lock lock(mutex_);
        released_ = true;
        wake_.notify_all();
        // Waiting gives up the mutex, which the held handler needs to go on. After 10 s it returns
        // even if no answer was made.
        wake_.wait_for(lock, std::chrono::seconds(10), [this] { return answered_ > 0; });
    }
    std::string url(const std::string& path, const char* scheme = "http") const {
        return fmt::format("{}://127.0.0.1:{}{}", scheme, port_, path);
    }

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    // Guards the two flags and the counter below, which the test and the server's threads share.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool released_ = false;
    int answered_ = 0;
};

class RemoteSettingsHttp : public ::testing::Test {
protected:
    coretest::ScratchDir scratch_;
    coretest::LogCapture log_;
    // Read from `scratch_`, and `logs_` below refers into `log_`, so both of those must be
    // declared first.
    const std::string dir_ = scratch_.path();
    std::vector<std::string>& logs_ = log_.lines;

    struct Refresh {
        int updates = 0;
        bool fromServer = false;
        bool changed = false;
        // -1 means no handler was called. A fetch that got no answer reports 0, so the two can be
        // told apart.
        int code = -1;
        int frames = 0;  // frames the game ran while waiting
    };
    // A refresh of `source` in `e`, with frames run until the handlers hear of it. The handler is
    // attached once per game and outlives each call, as handlers do.
    struct Hooked {
        bool done = false;
    };
    Refresh refresh(engine::Engine& e, const std::string& source) {
        // Cleared before the request, so an earlier refresh cannot be taken for this one. The
        // handler writes to this member and not to a local, because it is called again in later
        // refreshes.
        last_ = Refresh{};
        RemoteSettings::SetSource(source);
        // The flag lives in the engine's context, so a second game in the same test starts with it
        // unset and gets a handler of its own.
        if (auto& hooked = engine::context().state<Hooked>(); !hooked.done) {
            hooked.done = true;
            RemoteSettings::OnUpdated([this](bool fromServer, bool changed, int code) {
                ++last_.updates;
                last_.fromServer = fromServer;
                last_.changed = changed;
                last_.code = code;
            });
        }
        RemoteSettings::ForceUpdate();
        // Ends at the first report or after 20000 frames. The 1 ms sleep after each idle frame
        // makes that at least 20 s, far beyond the client's 2 s timeout; if it runs out, `updates`
        // is still 0.
        while (last_.updates == 0 && last_.frames < 20000) {
            e.runFrame();
            ++last_.frames;
            if (last_.updates == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return last_;
    }
    Refresh last_;
    std::unique_ptr<engine::Engine> newGame() {
        auto e = std::make_unique<engine::Engine>(engine::EngineConfig{},
                                                  std::make_unique<engine::HeadlessBackend>());
        // The same directory for each game of a test, so what one game saved is there for the
        // next.
        services::setDataDirectory(dir_);
        return e;
    }
};

TEST_F(RemoteSettingsHttp, AGoodAnswerAppliesAndReachesTheHandlers) {
    LocalServer server;
    auto game = newGame();
    const Refresh r = refresh(*game, server.url("/good"));
    EXPECT_EQ(r.updates, 1);
    EXPECT_TRUE(r.fromServer);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.code, 200);
    EXPECT_TRUE(RemoteSettings::GetBool("ShowReleaseContent", false));
    EXPECT_EQ(RemoteSettings::GetInt("InterstitialTime", 0), 45);
    EXPECT_TRUE(logs_.empty());
    const std::filesystem::path copy = dir_ + "/" + RemoteSettings::kLastGoodCopy;
    ASSERT_TRUE(std::filesystem::exists(copy));
    // Compared for equality, so a further right for the group or others fails, and so does a
    // missing one for the owner.
    EXPECT_EQ(std::filesystem::status(copy).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "the game's files are for the user only";
}

TEST_F(RemoteSettingsHttp, AnAnswerThatComesAfterTheGameEndedWritesNothingIntoItsDataDirectory) {
    LocalServer server;
    {
        auto game = newGame();
        RemoteSettings::SetSource(server.url("/held"));
        // The server holds this answer back, so the game is destroyed with its request still open.
        RemoteSettings::ForceUpdate();
        game->runFrame();
    }
    server.releaseAndWaitForAnAnswer();
    // The worker has its answer now; give it time to do anything it would still do.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Empty means that not even the last good copy was saved, although the answer itself was a
    // good one.
    EXPECT_TRUE(std::filesystem::is_empty(dir_)) << "the data directory may belong to the next game by now";
}

TEST_F(RemoteSettingsHttp, HeadlessAnAnswerAppliesInTheFrameAfterTheRefreshHoweverLongTheFetchTakes) {
    LocalServer server;
    auto game = newGame();
    RemoteSettings::SetArrival(RemoteSettings::Arrival::Steady);
    // Sets the measure: the frames a refresh takes when the server answers at once.
    const Refresh quick = refresh(*game, server.url("/good"));
    ASSERT_TRUE(quick.fromServer);
    // The release needs its own thread, because `refresh` keeps this one in its frame loop. If
    // frames ran on during the 300 ms, they would add up and the counts below would differ.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server.releaseAndWaitForAnAnswer();
    });
    const Refresh slow = refresh(*game, server.url("/held"));
    // Joined before it goes out of scope; destroying a thread that is still joinable ends the
    // program.
    release.join();
    EXPECT_TRUE(slow.fromServer);
    EXPECT_EQ(slow.frames, quick.frames) << "the same frame, so a seed gives the same game";
}

TEST_F(RemoteSettingsHttp, AReplayTakesTheRecordedAnswersInTheirFramesAndReadsNoSource) {
    LocalServer server;
    std::vector<RemoteSettings::Applied> recorded;
    {
        auto game = newGame();
        // Hears of failed answers as well as good ones, which is why two records are expected
        // below.
        RemoteSettings::OnApplied([&](const RemoteSettings::Applied& a) { recorded.push_back(a); });
        ASSERT_TRUE(refresh(*game, server.url("/good")).fromServer);
        // Puts some frames between the two answers, so the replay has to tell their frames apart.
        for (int i = 0; i < 5; ++i) game->runFrame();
        ASSERT_FALSE(refresh(*game, server.url("/error")).fromServer);
    }
    ASSERT_EQ(recorded.size(), 2u);
    const std::string source = server.url("/good");
    // Stopped before the replay starts, so the values that appear there can only come from the
    // records.
    server.stop();

    auto game = newGame();
    RemoteSettings::SetArrival(RemoteSettings::Arrival::Recorded, recorded);
    std::vector<uint64_t> heard;
    RemoteSettings::OnApplied([&](const RemoteSettings::Applied& a) { heard.push_back(a.frame); });
    RemoteSettings::SetSource(source);  // the server is gone: a read would fail
    // Both requests are made before the first frame, unlike in the recording. The answers must
    // still wait for their recorded frames.
    RemoteSettings::ForceUpdate();
    RemoteSettings::ForceUpdate();
    // The value is 0 before the first record's frame and 45 from that frame on. The second record
    // is the failed answer, so 45 stays. Two frames past the last record show that nothing more
    // arrives.
    for (uint64_t frame = 1; frame <= recorded.back().frame + 2; ++frame) {
        game->runFrame();
        EXPECT_EQ(RemoteSettings::GetInt("InterstitialTime", 0), frame < recorded[0].frame ? 0 : 45)
            << "frame " << frame;
    }
    EXPECT_EQ(heard, (std::vector<uint64_t>{recorded[0].frame, recorded[1].frame}));
    for (const std::string& line : logs_)
        EXPECT_EQ(line.find("Connection"), std::string::npos) << "no source was read: " << line;
}

TEST_F(RemoteSettingsHttp, BadAnswersKeepTheValuesInForceAndTheGameGoesOn) {
    LocalServer server;
    struct Case {
        std::string path, reason;
        int code;
    };
    // The code is the HTTP status, even where the body is what was refused: /huge gives 200. It is
    // 0 for /slow, which never answered in time. /missing has no route, so the server itself gives
    // 404.
    const std::vector<Case> cases = {
        {"/slow", "no answer within 2 s", 0},
        {"/error", "HTTP status 500", 500},
        {"/huge", "larger than 1048576 bytes", 200},
        {"/deep", "larger than 1048576 bytes", 200},
        {"/deep-but-small", "nested deeper than 32 levels", 200},
        {"/text", "not JSON", 200},
        {"/strings", "\"ShowReleaseContent\" is neither a bool nor an integer", 200},
        {"/missing", "HTTP status 404", 404},
    };
    auto game = newGame();
    // Puts good values in force first. All cases then run in this one game, so a bad answer that
    // damaged them would show in its own case or a later one.
    ASSERT_EQ(refresh(*game, server.url("/good")).updates, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        logs_.clear();
        const Refresh r = refresh(*game, server.url(c.path));
        EXPECT_EQ(r.updates, 1);
        EXPECT_FALSE(r.fromServer);
        // Nothing was replaced, so handlers are told of the update but not of a change.
        EXPECT_FALSE(r.changed);
        EXPECT_EQ(r.code, c.code);
        EXPECT_GT(r.frames, 1) << "the fetch never holds the frame loop";
        EXPECT_TRUE(RemoteSettings::GetBool("ShowReleaseContent", false));
        EXPECT_EQ(RemoteSettings::GetInt("InterstitialTime", 0), 45);
        // The whole log is compared, so each bad answer must give exactly one line, with its own
        // reason.
        EXPECT_EQ(logs_, std::vector<std::string>{"remote settings: cannot read " + server.url(c.path) +
                                                  " (" + c.reason + "); the values in force stay"});
    }
}

TEST_F(RemoteSettingsHttp, TheLastGoodCopyStandsInWhenTheServerIsDownAtTheNextStart) {
    std::string url;
    {
        // Declared before the game, so the game is destroyed first and the server after it. Both
        // are gone when the next game starts; `url` is kept outside for it.
        LocalServer server;
        url = server.url("/good");
        auto game = newGame();
        ASSERT_TRUE(refresh(*game, url).fromServer);
    }
    auto game = newGame();
    const Refresh r = refresh(*game, url);
    EXPECT_EQ(r.updates, 1);
    EXPECT_FALSE(r.fromServer);
    // The new game started without these settings, so reading the copy counts as a change although
    // no server answered.
    EXPECT_TRUE(r.changed);
    EXPECT_TRUE(RemoteSettings::GetBool("ShowReleaseContent", false));
    EXPECT_EQ(RemoteSettings::GetInt("InterstitialTime", 0), 45);
    ASSERT_EQ(logs_.size(), 1u);
    // The reason in brackets depends on how the connection fails, so only the text before and
    // after it is checked.
    EXPECT_EQ(logs_[0].rfind("remote settings: cannot read " + url + " (", 0), 0u) << logs_[0];
    EXPECT_NE(logs_[0].find("; using its last good copy"), std::string::npos) << logs_[0];
}

TEST_F(RemoteSettingsHttp, OnlyHttpAndHttpsAreFetched) {
    // No server is started: the scheme alone decides. The handler must still hear of the refusal,
    // once.
    auto game = newGame();
    for (const std::string source : {"ftp://127.0.0.1/settings.json", "file:///etc/passwd"}) {
        SCOPED_TRACE(source);
        logs_.clear();
        EXPECT_EQ(refresh(*game, source).updates, 1);
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find("is not a supported scheme"), std::string::npos) << logs_[0];
    }
}

// A self-signed certificate for 127.0.0.1, made here.
struct Certificate {
    // Both are owned here and freed in the destructor, so a Certificate must outlive the servers
    // that use it.
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    Certificate() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        // The field counts from zero, so 2 means version 3, the one that allows the extensions
        // added below.
        X509_set_version(cert, 2);
        // The mask leaves 31 bits, so the serial is never negative, even where `long` has 32 bits.
        ASN1_INTEGER_set(X509_get_serialNumber(cert), long(std::random_device{}() & 0x7fffffff));
        // Valid from a minute ago for an hour from now; the minute allows for small differences
        // between clocks.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name, and the certificate's own key signs it below,
        // which makes it self-signed.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // The client connects by address, so the address must stand in the alternative name as an
        // IP entry. CA:TRUE lets the certificate serve as its own root in a trust store.
        for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                         std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            // X509_add_ext stores a copy, so the extension is freed here in each round.
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Comes last, because the signature covers the fields and extensions set above.
        X509_sign(cert, key, EVP_sha256());
    }
    ~Certificate() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    // Writes the certificate alone. The private key stays in memory and goes straight to the
    // server.
    void writePem(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
    }
};

TEST_F(RemoteSettingsHttp, HttpsNeedsACertificateTheSystemTrusts) {
    // The two are built alike, with the same name, address and lifetime. Only the first goes into
    // the trust store, so trust is what sets the two servers apart.
    const Certificate trusted, stranger;
    trusted.writePem(dir_ + "/trusted.pem");
    // The system store, as OpenSSL finds it, holds only the certificate made for this test.
    ::setenv("SSL_CERT_FILE", (dir_ + "/trusted.pem").c_str(), 1);
    ::setenv("SSL_CERT_DIR", (dir_ + "/no-such-dir").c_str(), 1);

    // The certificates are declared above the servers, so they are destroyed after them.
    LocalServer good(std::make_unique<httplib::SSLServer>(trusted.cert, trusted.key));
    LocalServer unknown(std::make_unique<httplib::SSLServer>(stranger.cert, stranger.key));
    auto game = newGame();
    Refresh r = refresh(*game, good.url("/good", "https"));
    EXPECT_TRUE(r.fromServer);
    EXPECT_EQ(RemoteSettings::GetInt("InterstitialTime", 0), 45);

    // Same game as before, so the values from the trusted server are in force and must survive the
    // refused connection.
    logs_.clear();
    r = refresh(*game, unknown.url("/strings", "https"));
    EXPECT_FALSE(r.fromServer);
    EXPECT_TRUE(RemoteSettings::GetBool("ShowReleaseContent", false));
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find("; the values in force stay"), std::string::npos) << logs_[0];
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
}

}  // namespace
